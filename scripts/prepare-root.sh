#!/usr/bin/env bash
# Lays out a desktop device root: the folders the product expects to find on
# the device, and for a root that has never run the product a demo vehicle,
# so that the first start opens the menu and the engine collects the
# simulated traffic. Idempotent: nothing a user already has is overwritten.
#   prepare-root.sh ROOT [BUILD]
# BUILD (optional) is the build folder, or the share/zav folder of an
# installed zav; its translation files are copied into the application
# folder, where the viewer looks for them.
set -euo pipefail
root=${1:?usage: prepare-root.sh ROOT [BUILD]}
build=${2:-}
mkdir -p "$root/home/orva" "$root/media" "$root/usr/local/quarn/bin" \
         "$root/var/run/wpa_supplicant" "$root/etc/wpa_supplicant" "$root/dev"
app="$root/home/orva"

# The demo vehicle, one record of the vehicle list as the collection server
# sends it (vehicleInfo.xml): field 1 is the VIN, field 2 the model, field 3
# the CIN, field 4 the third column of the vehicle table, field 5 the
# vehicle key (the engine files car logs under the numeric key). None holds a
# character that the settings file quotes or escapes (, ; = " \ or a space
# at either end), so the two keys below are written as the product writes
# them.
vin=KMHDEMO0000000001
model='Demo sedan'
cin=DEMO01
field4=2026
key=1001
if [ ! -e "$app/vehicleInfo.xml" ]; then
  tmp="$app/vehicleInfo.xml.tmp"
  {
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo '<VehicleInfo>'
    echo "  <Record><RecordNo>1</RecordNo><Field1>${vin}</Field1><Field2>${model}</Field2><Field3>${cin}</Field3><Field4>${field4}</Field4><Field5>${key}</Field5></Record>"
    echo '</VehicleInfo>'
  } > "$tmp"
  mv "$tmp" "$app/vehicleInfo.xml"
fi

# The demo vehicle applied, as choosing it on the vehicle selection writes
# it: ActiveVehicleInfo is its key (fields 2, 3 and 4), VehcleInfoData the
# fields its policy was written from (1, 3, 5 and 4), each joined by the
# settings' separator. Settings that lose the vehicle take it back from
# policy.info and this list, and write these same two lines.
sep='!#%&(@$^*)'
if [ ! -e "$app/orva.config" ]; then
  tmp="$app/orva.config.tmp"
  {
    echo "[ORVA]"
    echo "ActiveVehicleInfo=${model}${sep}${cin}${sep}${field4}"
    echo "VehcleInfoData=${vin}${sep}${cin}${sep}${key}${sep}${field4}"
  } > "$tmp"
  mv "$tmp" "$app/orva.config"
fi

# The demo vehicle's collection policy, as the viewer's default policy writer
# makes it (six CAN channels, collected in full), and the three measurement
# applications started with it: CCP/XCP on channel 1, diagnostics and OBD-II
# on channel 2, where the engine's scripted ECUs answer them.
if [ ! -e "$app/policy.info" ]; then
  tmp="$app/policy.info.tmp"
  {
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo '<Vehicle>'
    echo '    <Version>2</Version>'
    echo "    <Vin>${vin}</Vin>"
    echo "    <Cin>${cin}</Cin>"
    echo "    <VehicleKey>${key}</VehicleKey>"
    echo '    <PolicyVersion>1</PolicyVersion>'
    echo '    <PolicyOwner>0</PolicyOwner>'
    echo '    <TimeZone>9</TimeZone>'
    echo '    <PowerMessageCollectYn>1</PowerMessageCollectYn>'
    echo '    <GpsMessageCollectYn>1</GpsMessageCollectYn>'
    echo '    <CompressSendYn>1</CompressSendYn>'
    echo '    <EventName>CCP,J1979,DIAG</EventName>'
    echo '    <DtcChannelInfo>'
    echo '        <Ccp1ChannelNo>1</Ccp1ChannelNo>'
    echo '        <DtcChannelNo>2</DtcChannelNo>'
    echo '    </DtcChannelInfo>'
    echo '    <CollectionMessageInfo>'
    for channel in 0 1 2 3 4 5; do
      echo '        <CollectionMessageChannel>'
      echo "            <CanChannelNo>${channel}</CanChannelNo>"
      echo "            <CanChannelId>${channel}</CanChannelId>"
      echo '            <CollectionType>0</CollectionType>'
      echo '        </CollectionMessageChannel>'
    done
    echo '    </CollectionMessageInfo>'
    # The extension modules the simulated traffic plays (a thermocouple and
    # an analog module, engine/can/demo_ext_modules.h), so that their
    # channels are signals of the preset page too.
    for module in TC2301000001:THERMOCOUPLE AN2301000001:ANALOG; do
      echo '    <CollectionExRegistInfo>'
      echo '        <CollectionExModuleInfo>'
      echo "            <ModuleSerialNumber>${module%%:*}</ModuleSerialNumber>"
      echo "            <ModuleType>${module##*:}</ModuleType>"
      echo '            <ModuleMaxChannel>4</ModuleMaxChannel>'
      echo '        </CollectionExModuleInfo>'
      echo '    </CollectionExRegistInfo>'
    done
    echo '</Vehicle>'
  } > "$tmp"
  mv "$tmp" "$app/policy.info"
fi

# A small DBC description of CAN channel 0 for the demo vehicle (two of the
# identifiers the engine's simulated traffic sends), so signals can be
# chosen and decoded.
if [ ! -e "$app/can_0.dat" ]; then
  tmp="$app/can_0.dat.tmp"
  cat > "$tmp" <<'DBC'
VERSION ""

NS_ :

BS_:

BU_: DEMO VIEWER

BO_ 256 DemoEngine: 8 DEMO
 SG_ EngineSpeed : 0|16@1+ (0.25,0) [0|16383.75] "rpm" VIEWER
 SG_ CoolantTemp : 16|8@1+ (1,-40) [-40|215] "degC" VIEWER

BO_ 291 DemoStatus: 8 DEMO
 SG_ StatusCounter : 0|16@1+ (1,0) [0|65535] "" VIEWER
 SG_ StatusFlag : 16|1@1+ (1,0) [0|1] "" VIEWER
DBC
  mv "$tmp" "$app/can_0.dat"
fi

# The demo vehicle's power-sensing module on CAN channel 5: one load message
# (0x1001, the first module) with four loads as 32-bit currents in mA, as the
# engine's simulated power frames carry them. The signals' name order is their
# payload order, so the viewer's load numbers (name order) match the load
# values the simulated module reports.
if [ ! -e "$app/can_5.dat" ]; then
  tmp="$app/can_5.dat.tmp"
  cat > "$tmp" <<'DBC'
VERSION ""

NS_ :

BS_:

BU_: PSM VIEWER

BO_ 4097 PsmLoads1: 64 PSM
 SG_ Blower : 0|32@1+ (0.001,0) [0|40] "A" VIEWER
 SG_ HeadLamp : 32|32@1+ (0.001,0) [0|20] "A" VIEWER
 SG_ RearDefog : 64|32@1+ (0.001,0) [0|30] "A" VIEWER
 SG_ SeatHeater : 96|32@1+ (0.001,0) [0|15] "A" VIEWER
DBC
  mv "$tmp" "$app/can_5.dat"
fi

# The measurement applications' configuration (ccp.dat, diag.dat, j1979.dat)
# for the scripted ECUs, and the description of what the CCP/XCP ECUs
# measure (ccpEvent.evt: the preset page's CCP and XCP signals; the status
# page offers CCP/XCP Start where it exists); files a user already has stay.
# Debian's interpreter (install-deps.sh installs it), not whatever python3
# comes first on the PATH (a version manager's shim costs half a second).
/usr/bin/python3 "$(dirname "$0")/gen_measure_dat.py" "$app" --keep

# Stand-ins of the install tools' version queries. On the device these tools
# print a banner line, then "Version     : <version>"; the information page
# reads the version from the second line. The stand-ins only print.
tools="$root/usr/local/quarn/bin"
stand_in() {  # name version
  [ -e "$tools/$1" ] && return 0
  printf '#!/bin/sh\n# Desktop stand-in of %s: prints its version, does nothing else.\nprintf "%s\\nVersion     : %s\\n"\n' \
    "$1" "$1 (desktop stand-in)" "$2" > "$tools/$1.tmp"
  chmod 755 "$tools/$1.tmp"
  mv "$tools/$1.tmp" "$tools/$1"
}
stand_in facreset 1.0.0-desktop
stand_in rmimage 1.0.0-desktop
stand_in ver_rootfs 1.0.0-desktop

# Translations ("/orva_lang_kr", "/orva_lang_en" in the application folder).
if [ -n "$build" ]; then
  for qm in "$build"/zav/status_viewer/gui/widget_resources/orva_lang_*.qm "$build"/orva_lang_*.qm; do
    [ -f "$qm" ] && cp -f "$qm" "$app/"
  done
fi
exit 0
