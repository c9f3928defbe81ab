// What the files of the KMS output share: the card (card.cpp), the input
// devices through libinput (input.cpp) and the virtual terminal the display
// runs on (console.cpp).
#pragma once
#include <cstdint>

struct pollfd;

// The card: whether the display holds it now, the output's mode size, and
// the cursor plane (a pointer drawn by the card over the picture).
bool KmsCardHeld();
int KmsOutputWidth();
int KmsOutputHeight();
void KmsCursorShow(bool shown);
void KmsCursorMove(int x, int y);
// The terminal was switched away from (the card is given up) and back (it is
// taken again and the picture drawn whole).
void KmsCardRelease();
void KmsCardAcquire();

// The input devices: opened with the output, closed with it; the descriptor
// to sleep on (-1: none); what arrived, delivered. While the terminal is
// switched away nothing is read from them.
bool KmsInputOpen();
void KmsInputClose();
int KmsInputFd();
bool KmsInputService();
void KmsInputSuspend(bool suspended);

// The virtual terminal: graphics mode and no keyboard while the display runs,
// text mode and the keyboard given back at every end; switches asked for by
// the kernel are answered between passes (KmsConsoleService).
void KmsConsoleOpen();
void KmsConsoleClose();
// The descriptor a switch wakes the wait on (-1: none) and the answer to it;
// true when there was a switch.
int KmsConsoleFd();
bool KmsConsoleService();
