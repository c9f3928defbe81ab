#!/usr/bin/env bash
# Renders the program menu, the parameter-editing screens and the mode and
# service screens with plausible machine values into docs/screens/<ScreenName>.png.
#   docs/screens/render-modes.sh [path to m74render]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
render="${1:-$here/../../build-modes/m74render}"

# The axes, the Z stroke between its reversal points with both dwell times,
# the override, a program's parameters, a group program and the dressing.
common=(XOSA=12.345 XOSX=37.345 XABS=25.000 VABS=30.000 ZOSA=-45.120 OVRD=100
        LKON=100.000 PKON=0.000 ZOSX=40.000 LUSTUL=10.000 PUSTUL=90.000
        LUOROV=30.000 PUOROV=70.000 ZPUVR=1 UVRATE=0x90 TIMEUVL=2 TIMEUVP=3
        FV=25.000 F1=300 F2=0x0003 T1=3
        THRDL[0]=0 THRDL[1]=13 THRDL[2]=3 THRDL[3]=10 THRDL[4]=13 THRDL[5]=14
        THRDL[6]=14 THRDL[7]=14 THRDL[8]=14 THRDL[9]=14 B_POINT=2.500 SPEED_HRDL=1
        ABI=2 KAUD=30 NXD=4
        LCD1="M74  PGM 3 RDY" LCD2="X 12.345 Z-45.1")

shot() {
  local name="$1"
  shift
  "$render" -o "$here/$name.png" --picture --scale 2 "${common[@]}" "$@"
}

# The program menu: a longitudinal program, the access prompt, the parameters.
shot ScrC REZIM=3 PROGRAM=3 TYP_PGM=9 FV=1.500
shot ScrC-prompt REZIM=3 PROGRAM=32 PARAMETR=0 TLAC=0x01 VAR=0.427
shot ScrC-params REZIM=3 PROGRAM=32 PARAMETR=17 TLAC=0x01 \
  EEPROM[0]=12 EEPROM[1]=14 EEPROM[2]=40 EEPROM[3]=0xFB EEPROM[4]=3 EEPROM[6]=20 \
  EEPROM[7]=25 EEPROM[5]=200 EEPROM[12]=38 EEPROM[13]=0xFE EEPROM[14]=0 \
  EEPROM[16]=18 EEPROM[17]=22 EEPROM[15]=180 EEPROM[22]=0 EEPROM[23]=1 EEPROM[24]=0
# Parameter editing.
shot ScrB6 REZIM=28 PARAMETR=3 TLAC=0x11
shot ScrB7 REZIM=31 PARAMETR=4 TLAC=0x10 DATA1.F1=0x00FB
shot ScrB10 REZIM=14 PARAMETR=4 TLAC=0x01
shot ScrB11 REZIM=38 PARAMETR=1 TLAC=0x01
# Manual operation, dressing, the running cycles.
shot ScrA1 REZIM=0 TLAC=0x10
shot ScrE1 REZIM=1
shot ScrD6 REZIM=21 AUT_STAV=4 TCH_STAV=2
shot ScrD7 REZIM=6 AUT_STAV=2 UVRATE=0x10 TLAC=0x10 DATA1.F1=0x00FB
shot ScrD10 REZIM=16 TLAC=0x08
# Service and start screens.
shot ScrJ1 REZIM=8 VAR=12.500
shot ScrJ2 REZIM=12 ERROD=115
shot ScrJ3 REZIM=5 VAR=0.080
shot ScrJ4 REZIM=11 VAR=0.048
shot ScrJ5 REZIM=29 ERROD=103
shot ScrJ6 REZIM=22 PROGRAM=8
