// The picture as the card shows it, built in ordinary memory: the part of the
// screen that M74CLCD_VIEW names, scaled as M74CLCD_SCALE says into the
// output's mode (each screen pixel a block of whole pixels, centred, black
// around: the window's placement, platform/common/region.h), and turned by
// M74CLCD_ROTATE for a panel mounted on its side or upside down.
//
// The frame is held upright: its rectangles are those of the picture before
// the turn. Only the copy into a buffer of the card turns it, so that the
// buffer, which may be uncached, is written row by row and never read.
#pragma once
#include <cstdint>

#include "platform/common/region.h"

// The largest mode taken: 4K.
constexpr int kMaxFramePixels = 3840 * 2160;

// M74CLCD_ROTATE: the turn clockwise, in degrees; a value not one of the four
// is reported and 0 taken.
constexpr int kRotations[] = {0, 90, 180, 270};
int FrameReadRotation();

// A new frame for an output mode of w x h pixels, all black; false when the
// mode is too large.
bool FrameOpen(int w, int h, int rotation, const ViewSetting& view);
// The frame's upright size.
int FrameWidth();
int FrameHeight();
Placement FramePlacement();

// Draws screen rectangle r from the colour indices; the frame rectangle it
// covered (w or h 0: none of it is shown).
ScreenRect FrameDraw(const uint8_t* index, const uint32_t colour[16], const ScreenRect& r);
// All of the frame black, then the whole shown part drawn.
void FrameDrawAll(const uint8_t* index, const uint32_t colour[16]);

// Frame rectangle r, turned, into a buffer of the output's size with `pitch`
// bytes a row (32-bit pixels): written row by row, never read.
void FrameCopy(const ScreenRect& r, uint8_t* buffer, int pitch);
// Where frame rectangle r lies in the output, turned.
ScreenRect FrameOnOutput(const ScreenRect& r);
// The screen pixel under output pixel (x, y); false off the shown part.
bool FrameToScreen(int x, int y, int* sx, int* sy);
