<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>CWAddWifiPopup</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Network 추가</source>
        <translation>Add Network</translation>
    </message>
    <message>
        <source>없음</source>
        <translation>None</translation>
    </message>
    <message>
        <source>     연결</source>
        <translation>     Join</translation>
    </message>
    <message>
        <source>    취소</source>
        <translation>      Cancel</translation>
    </message>
    <message>
        <source>보기</source>
        <translation>Show</translation>
    </message>
</context>
<context>
    <name>CWAlarmExpr</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
</context>
<context>
    <name>CWChart</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>Unit</source>
        <translation>Unit</translation>
    </message>
</context>
<context>
    <name>CWChartMenuPopup</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Preset</source>
        <translation>Preset</translation>
    </message>
    <message>
        <source>Beep On</source>
        <translation>Beep On</translation>
    </message>
    <message>
        <source>Beep Off</source>
        <translation>Beep Off</translation>
    </message>
    <message>
        <source>Capture screen</source>
        <translation>Capture screen</translation>
    </message>
    <message>
        <source>Full Screen On</source>
        <translation>Full Screen On</translation>
    </message>
    <message>
        <source>View Mode</source>
        <translation>View Mode</translation>
    </message>
    <message>
        <source>Layout</source>
        <translation>Layout</translation>
    </message>
    <message>
        <source>Raw Message View</source>
        <translation>Raw Message View</translation>
    </message>
    <message>
        <source>Alarm Setting</source>
        <translation>Alarm Setting</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Default</translation>
    </message>
    <message>
        <source>Graph Only</source>
        <translation>Graph Only</translation>
    </message>
    <message>
        <source>Raw Data Panel Only</source>
        <translation>Raw Data Panel Only</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Load</source>
        <translation>Load</translation>
    </message>
    <message>
        <source>1</source>
        <translation type="vanished">1</translation>
    </message>
    <message>
        <source>2</source>
        <translation type="vanished">2</translation>
    </message>
    <message>
        <source>3</source>
        <translation type="vanished">3</translation>
    </message>
</context>
<context>
    <name>CWDevStatusPopup</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>시험명</source>
        <translation>Test</translation>
    </message>
    <message>
        <source>단말 상태 : 중단

</source>
        <translation>Stopped

</translation>
    </message>
    <message>
        <source>Stopped

</source>
        <translation>Stopped

</translation>
    </message>
    <message>
        <source>Running

</source>
        <translation>Running

</translation>
    </message>
    <message>
        <source>Can not start the test.
Please check the test name.</source>
        <translation>Can not start the test.
Please check the test name.</translation>
    </message>
</context>
<context>
    <name>CWEcuReprogContentsListItem</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>app message1</source>
        <translation>app message1</translation>
    </message>
    <message>
        <source>app message2</source>
        <translation>app message2</translation>
    </message>
    <message>
        <source>ItemName</source>
        <translation>ItemName</translation>
    </message>
    <message>
        <source>Percent</source>
        <translation>Percent</translation>
    </message>
</context>
<context>
    <name>CWEcuReprogListItem</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>CH</source>
        <translation>CH</translation>
    </message>
    <message>
        <source>From</source>
        <translation>From</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>No</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Protocol</source>
        <translation>Protocol</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>server</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>sd</source>
        <translation>SD</translation>
    </message>
    <message>
        <source>pc</source>
        <translation>PC</translation>
    </message>
</context>
<context>
    <name>CWEcuReprogramHistory</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>path</source>
        <translation>path</translation>
    </message>
    <message>
        <source>Target</source>
        <translation>Target</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>Error code</source>
        <translation>Error code</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Log</source>
        <translation>Log</translation>
    </message>
</context>
<context>
    <name>CWExitPopup</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>   예</source>
        <translation>   Yes</translation>
    </message>
    <message>
        <source>     취소</source>
        <translation>      Cancel</translation>
    </message>
    <message>
        <source>시스템을 종료 하시겠습니까?</source>
        <translation>Do you want to shut down the system?</translation>
    </message>
</context>
<context>
    <name>CWExtCanInfo</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>채널</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>Rate</source>
        <translation>Rate</translation>
    </message>
    <message>
        <source>Mode</source>
        <translation>Mode</translation>
    </message>
    <message>
        <source>LIN1</source>
        <translation>LIN1</translation>
    </message>
    <message>
        <source>400MB</source>
        <translation>400MB</translation>
    </message>
    <message>
        <source>53.1%</source>
        <translation>53.1%</translation>
    </message>
    <message>
        <source>ALL</source>
        <translation>ALL</translation>
    </message>
</context>
<context>
    <name>CWExtInstrument</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
</context>
<context>
    <name>CWExtThermoInfo</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>채널</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>수집 여부</source>
        <translation>Collected</translation>
    </message>
    <message>
        <source>값</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>단위</source>
        <translation>Unit</translation>
    </message>
    <message>
        <source>1</source>
        <translation>1</translation>
    </message>
    <message>
        <source>2</source>
        <translation>2</translation>
    </message>
    <message>
        <source>3</source>
        <translation>3</translation>
    </message>
    <message>
        <source>4</source>
        <translation>4</translation>
    </message>
    <message>
        <source>5</source>
        <translation>5</translation>
    </message>
    <message>
        <source>6</source>
        <translation>6</translation>
    </message>
    <message>
        <source>7</source>
        <translation>7</translation>
    </message>
    <message>
        <source>8</source>
        <translation>8</translation>
    </message>
    <message>
        <source>9</source>
        <translation>9</translation>
    </message>
    <message>
        <source>10</source>
        <translation>10</translation>
    </message>
</context>
<context>
    <name>CWGraph</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
</context>
<context>
    <name>CWGraphMenuPopup</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Split Chart</source>
        <translation>Split Chart</translation>
    </message>
    <message>
        <source>Remove Chart</source>
        <translation>Remove Chart</translation>
    </message>
</context>
<context>
    <name>CWIndicator</name>
    <message>
        <source>ORVA</source>
        <translation>ORVA</translation>
    </message>
    <message>
        <source>Storage:Server+SD Card</source>
        <translation>Storage:Server+SD Card</translation>
    </message>
    <message>
        <source>00:00</source>
        <translation>00:00</translation>
    </message>
    <message>
        <source>Storage:Server</source>
        <translation>Storage:Server</translation>
    </message>
    <message>
        <source>Storage:None</source>
        <translation>Storage:None</translation>
    </message>
    <message>
        <source>No policy</source>
        <translation>No policy</translation>
    </message>
    <message>
        <source>Storage:SD Card</source>
        <translation>Storage:SD Card</translation>
    </message>
</context>
<context>
    <name>CWInputVehicleInfoPopup</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>차량 정보 입력</source>
        <translation>Enter vehicle information</translation>
    </message>
    <message>
        <source>팀명</source>
        <translation>Team</translation>
    </message>
    <message>
        <source>관리번호</source>
        <translation>Mgmt no.</translation>
    </message>
    <message>
        <source>차종</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>Please enter at least one or more items</source>
        <translation>Please enter at least one or more items</translation>
    </message>
    <message>
        <source>Please enter at least two characters</source>
        <translation>Please enter at least two characters</translation>
    </message>
    <message>
        <source>     연결</source>
        <translation>      Search</translation>
    </message>
    <message>
        <source>    취소</source>
        <translation>      Cancel</translation>
    </message>
</context>
<context>
    <name>CWIpInputPopup</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>IP</source>
        <translation>IP</translation>
    </message>
    <message>
        <source>.</source>
        <translation>.</translation>
    </message>
    <message>
        <source>    취소</source>
        <translation>      Cancel</translation>
    </message>
    <message>
        <source>     변경</source>
        <translation>      Apply</translation>
    </message>
</context>
<context>
    <name>CWLabel</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
</context>
<context>
    <name>CWLineEdit</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
</context>
<context>
    <name>CWListWidget</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
</context>
<context>
    <name>CWLoadingPopup</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
</context>
<context>
    <name>CWMsgPopup</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>     확인</source>
        <translation>     OK</translation>
    </message>
</context>
<context>
    <name>CWPageCANRxTx</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>MSG ID</source>
        <translation>MSG ID</translation>
    </message>
    <message>
        <source>CH</source>
        <translation>CH</translation>
    </message>
    <message>
        <source>DLC</source>
        <translation>DLC</translation>
    </message>
    <message>
        <source>DATA (split by space)</source>
        <translation>DATA (split by space)</translation>
    </message>
    <message>
        <source>Resp. ID</source>
        <translation>Resp. ID</translation>
    </message>
    <message>
        <source>Period[ms]</source>
        <translation>Period[ms]</translation>
    </message>
    <message>
        <source>TIME</source>
        <translation>TIME</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>DATA</source>
        <translation>DATA</translation>
    </message>
    <message>
        <source>Buf Size</source>
        <translation>Buf Size</translation>
    </message>
    <message>
        <source>[Line Num]</source>
        <translation>[Line Num]</translation>
    </message>
    <message>
        <source>Clock Set</source>
        <translation>Set Speed</translation>
    </message>
    <message>
        <source>START</source>
        <translation>START</translation>
    </message>
    <message>
        <source>STOP</source>
        <translation>STOP</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>Scan</translation>
    </message>
    <message>
        <source>Copy to SD</source>
        <translation>Copy to SD</translation>
    </message>
    <message>
        <source>711</source>
        <translation type="obsolete">0 min {711?}</translation>
    </message>
    <message>
        <source>1</source>
        <translation type="obsolete">1</translation>
    </message>
    <message>
        <source>8</source>
        <translation type="obsolete">8</translation>
    </message>
    <message>
        <source>722</source>
        <translation type="obsolete">0 min {722?}</translation>
    </message>
    <message>
        <source>2</source>
        <translation type="obsolete">2</translation>
    </message>
    <message>
        <source>733</source>
        <translation type="obsolete">0 min {733?}</translation>
    </message>
    <message>
        <source>3</source>
        <translation type="obsolete">3</translation>
    </message>
    <message>
        <source>4</source>
        <translation type="obsolete">4</translation>
    </message>
    <message>
        <source>744</source>
        <translation type="obsolete">0 min {744?}</translation>
    </message>
    <message>
        <source>5</source>
        <translation type="obsolete">5</translation>
    </message>
    <message>
        <source>755</source>
        <translation type="obsolete">0 min {755?}</translation>
    </message>
    <message>
        <source>700</source>
        <translation type="obsolete">0 min {700?}</translation>
    </message>
    <message>
        <source>0</source>
        <translation type="obsolete">0</translation>
    </message>
    <message>
        <source>1000</source>
        <translation type="obsolete">0 min {1000?}</translation>
    </message>
    <message>
        <source>500K</source>
        <translation type="obsolete">0 min {500K?}</translation>
    </message>
    <message>
        <source>1000K</source>
        <translation type="obsolete">0 min {1000K?}</translation>
    </message>
    <message>
        <source>250K</source>
        <translation type="obsolete">0 min {250K?}</translation>
    </message>
    <message>
        <source>100K</source>
        <translation type="obsolete">0 min {100K?}</translation>
    </message>
</context>
<context>
    <name>CWPageEcuReprogram</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>No.</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>Protocol</source>
        <translation>Protocol</translation>
    </message>
    <message>
        <source>CH</source>
        <translation>CH</translation>
    </message>
    <message>
        <source>From</source>
        <translation>From</translation>
    </message>
    <message>
        <source>History</source>
        <translation>History</translation>
    </message>
    <message>
        <source>실행 조건</source>
        <translation>Run conditions</translation>
    </message>
    <message>
        <source>SD/USB 데이터 가져오기</source>
        <translation>Import from SD/USB</translation>
    </message>
    <message>
        <source>1. IGN On</source>
        <translation>1. IGN On</translation>
    </message>
    <message>
        <source>PushButton</source>
        <translation>PushButton</translation>
    </message>
    <message>
        <source>서버 데이터 가져오기</source>
        <translation>Import from server</translation>
    </message>
    <message>
        <source>2. B+(%1) &gt; 11V</source>
        <translation>2. B+(%1) &gt; 11V</translation>
    </message>
    <message>
        <source>Reprogramming can not proceed
 Please select a list item to the bottom</source>
        <translation>Reprogramming can not proceed
 Please select a list item to the bottom</translation>
    </message>
    <message>
        <source>Reprogramming...
Are you sure you want to cancel reprogramming?</source>
        <translation>Reprogramming...
Are you sure you want to cancel reprogramming?</translation>
    </message>
    <message>
        <source>Reprogramming...
Please wait until the end of reprogramming.</source>
        <translation>Reprogramming...
Please wait until the end of reprogramming.</translation>
    </message>
    <message>
        <source>REPROGRAMMING IS READY
Make sure to keep the Engine OFF
and IGN ON state until the end.</source>
        <translation>REPROGRAMMING IS READY
Make sure to keep the Engine OFF
and IGN ON state until the end.</translation>
    </message>
    <message>
        <source>CAN NOT REPROGRAMMING
ACC OFF and try again at IGN ON state.
Are you sure you want to procceed with reprogramming?</source>
        <translation>CANNOT REPROGRAM
Turn ACC off and try again with IGN on.
Do you want to proceed with reprogramming?</translation>
    </message>
    <message>
        <source>Are you sure you want to delete
the data reprogramming?</source>
        <translation>Are you sure you want to delete
the data reprogramming?</translation>
    </message>
    <message>
        <source>Error
- Name : %1
- Version : %2
- Error Code : %3</source>
        <translation>Error
- Name : %1
- Version : %2
- Error Code : %3</translation>
    </message>
    <message>
        <source>Please remove the item after reprogramming is done</source>
        <translation>Please remove the item after reprogramming is done</translation>
    </message>
    <message>
        <source>importing data</source>
        <translation>importing data</translation>
    </message>
    <message>
        <source>Downloading ECU Reprogramming data</source>
        <translation>Downloading ECU Reprogramming data</translation>
    </message>
    <message>
        <source>Download failed</source>
        <translation>Download failed</translation>
    </message>
    <message>
        <source>Already stored, not imported again: %1</source>
        <translation>Already stored, not imported again: %1</translation>
    </message>
    <message>
        <source>ECU package download failed: server not reachable</source>
        <translation>ECU package download failed: server not reachable</translation>
    </message>
    <message>
        <source>No ECU package (.zip) on the SD card or USB stick</source>
        <translation>No ECU package (.zip) on the SD card or USB stick</translation>
    </message>
    <message>
        <source>Imported: %1</source>
        <translation>Imported: %1</translation>
    </message>
    <message>
        <source>Refused: %1</source>
        <translation>Refused: %1</translation>
    </message>
</context>
<context>
    <name>CWPageEventLog</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>Copy to SD Card</source>
        <translation>Copy to SD Card</translation>
    </message>
    <message>
        <source>log</source>
        <translation>log</translation>
    </message>
</context>
<context>
    <name>CWPageExtModuleInfo</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>SN : </source>
        <translation>SN : </translation>
    </message>
    <message>
        <source>확장 모듈</source>
        <translation>Extension modules</translation>
    </message>
    <message>
        <source>VER : </source>
        <translation>Ver : </translation>
    </message>
    <message>
        <source>Ver : </source>
        <translation>Ver : </translation>
    </message>
</context>
<context>
    <name>CWPageFunctionInspection</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Base
FW Update</source>
        <translation>Base
FW Update</translation>
    </message>
    <message>
        <source>Visualization</source>
        <translation>Visualization</translation>
    </message>
    <message>
        <source>Transfer FW</source>
        <translation>Transfer FW</translation>
    </message>
    <message>
        <source>FW Version</source>
        <translation>FW Version</translation>
    </message>
    <message>
        <source>Thermocouple</source>
        <translation>Thermocouple</translation>
    </message>
    <message>
        <source>Analog</source>
        <translation>Analog</translation>
    </message>
    <message>
        <source>CAN/LIN</source>
        <translation>CAN/LIN</translation>
    </message>
    <message>
        <source>Base</source>
        <translation>Base</translation>
    </message>
    <message>
        <source>Filter Check
Start</source>
        <translation>Filter Check
Start</translation>
    </message>
    <message>
        <source>Filter Check
Stop</source>
        <translation>Filter Check
Stop</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>BSP</source>
        <translation>BSP</translation>
    </message>
    <message>
        <source>Recovery</source>
        <translation>Recovery</translation>
    </message>
    <message>
        <source>Factory</source>
        <translation>Factory</translation>
    </message>
    <message>
        <source>MCU</source>
        <translation>MCU</translation>
    </message>
    <message>
        <source>App</source>
        <translation>App</translation>
    </message>
    <message>
        <source>Save File
to SD</source>
        <translation>Save File
to SD</translation>
    </message>
    <message>
        <source>Please insert a SD Card.</source>
        <translation>Please insert a SD Card.</translation>
    </message>
</context>
<context>
    <name>CWPageHiddenMenu</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Debug Log</source>
        <translation>Debug Log</translation>
    </message>
    <message>
        <source>bd_diag</source>
        <translation>bd_diag</translation>
    </message>
    <message>
        <source>Policy auto
update start</source>
        <translation>Policy auto
update start</translation>
    </message>
    <message>
        <source>Import Policy file (SD)</source>
        <translation>Import policy
file (SD)</translation>
    </message>
    <message>
        <source>모든 데이터 수집</source>
        <translation>Collect all data</translation>
    </message>
    <message>
        <source>통합 검수</source>
        <translation>Full inspection</translation>
    </message>
    <message>
        <source>CAN_RX_TX</source>
        <translation>CAN Rx/Tx</translation>
    </message>
    <message>
        <source> Nor ID
Filter on</source>
        <translation> Nor ID
Filter on</translation>
    </message>
    <message>
        <source> Nor ID
Filter off</source>
        <translation> Nor ID
Filter off</translation>
    </message>
    <message>
        <source> Ext ID
Filter on</source>
        <translation> Ext ID
Filter on</translation>
    </message>
    <message>
        <source> Ext ID
Filter off</source>
        <translation> Ext ID
Filter off</translation>
    </message>
    <message>
        <source>CH</source>
        <translation>CH</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>Please insert a SD Card.</source>
        <translation>Please insert a SD Card.</translation>
    </message>
    <message>
        <source>Policy file is not exist in a SD Card</source>
        <translation>No policy file on the SD card</translation>
    </message>
    <message>
        <source>Policy file has been updated.</source>
        <translation>Policy file has been updated.</translation>
    </message>
</context>
<context>
    <name>CWPageHome</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>저속 CAN</source>
        <translation>Low-speed CAN</translation>
    </message>
    <message>
        <source>고속 CAN</source>
        <translation>High-speed CAN</translation>
    </message>
    <message>
        <source>기타</source>
        <translation>Other</translation>
    </message>
    <message>
        <source>확장 모듈</source>
        <translation>Extension modules</translation>
    </message>
    <message>
        <source>진단</source>
        <translation>Diagnosis</translation>
    </message>
    <message>
        <source>채널 정보</source>
        <translation>Channel information</translation>
    </message>
    <message>
        <source>전원</source>
        <translation>Power</translation>
    </message>
    <message>
        <source>CCP/진단</source>
        <translation>CCP/Diagnosis</translation>
    </message>
    <message>
        <source>내부 메모리</source>
        <translation>Internal memory</translation>
    </message>
    <message>
        <source>SD 카드</source>
        <translation>SD card</translation>
    </message>
    <message>
        <source>Collecting</source>
        <translation>Collecting</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>
Mount SD Card</source>
        <translation>
Mount SD Card</translation>
    </message>
    <message>
        <source>
No SD Card</source>
        <translation>
No SD Card</translation>
    </message>
    <message>
        <source>All data files are erased</source>
        <translation>All data files are erased</translation>
    </message>
    <message>
        <source>Are you sure you want to proceed?</source>
        <translation>Are you sure you want to proceed?</translation>
    </message>
    <message>
        <source>SD Card mounted</source>
        <translation>SD Card mounted</translation>
    </message>
    <message>
        <source>SD Card mount failed</source>
        <translation>SD Card mount failed</translation>
    </message>
    <message>
        <source>SD Card unmounted</source>
        <translation>SD Card unmounted</translation>
    </message>
    <message>
        <source>SD Card unmount failed</source>
        <translation>SD Card unmount failed</translation>
    </message>
    <message>
        <source>SD card data deletion succeed</source>
        <translation>SD card data deleted</translation>
    </message>
    <message>
        <source>SD card data deletion failed</source>
        <translation>SD card data deletion failed</translation>
    </message>
    <message>
        <source>SD card format success</source>
        <translation>SD card format success</translation>
    </message>
    <message>
        <source>SD card formate fails</source>
        <translation>SD card format failed</translation>
    </message>
    <message>
        <source>All data have been deleted.</source>
        <translation>All data have been deleted.</translation>
    </message>
    <message>
        <source>Some data files could not be deleted.</source>
        <translation>Some data files could not be deleted.</translation>
    </message>
</context>
<context>
    <name>CWPageInformation</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>버전 정보</source>
        <translation>Version information</translation>
    </message>
    <message>
        <source>Firmware</source>
        <translation>Firmware</translation>
    </message>
    <message>
        <source>BSP</source>
        <translation>BSP</translation>
    </message>
    <message>
        <source>MCU ver</source>
        <translation>MCU ver</translation>
    </message>
    <message>
        <source>Factory reset Ver</source>
        <translation>Factory reset Ver</translation>
    </message>
    <message>
        <source>Recovery mode Ver</source>
        <translation>Recovery mode Ver</translation>
    </message>
    <message>
        <source>단말 정보</source>
        <translation>Device information</translation>
    </message>
    <message>
        <source>BASE S/N</source>
        <translation>BASE S/N</translation>
    </message>
    <message>
        <source>CIN</source>
        <translation>CIN</translation>
    </message>
    <message>
        <source>VIN</source>
        <translation>VIN</translation>
    </message>
    <message>
        <source>Policy Ver</source>
        <translation>Policy Ver</translation>
    </message>
    <message>
        <source>CTN</source>
        <translation>CTN</translation>
    </message>
    <message>
        <source>CPU</source>
        <translation>CPU</translation>
    </message>
    <message>
        <source>네트워크 정보</source>
        <translation>Network information</translation>
    </message>
    <message>
        <source>Server IP</source>
        <translation>Server IP</translation>
    </message>
    <message>
        <source>Server Port</source>
        <translation>Server Port</translation>
    </message>
    <message>
        <source>Time Server</source>
        <translation>Time Server</translation>
    </message>
    <message>
        <source>기타 정보</source>
        <translation>Other information</translation>
    </message>
    <message>
        <source>Current time</source>
        <translation>Current time</translation>
    </message>
    <message>
        <source>Elapsed time</source>
        <translation>Elapsed time</translation>
    </message>
    <message>
        <source>Protocol Ver</source>
        <translation>Protocol Ver</translation>
    </message>
    <message>
        <source>No Version Info</source>
        <translation>No version info</translation>
    </message>
</context>
<context>
    <name>CWPageLaunch</name>
    <message>
        <source>      확인</source>
        <translation>      OK</translation>
    </message>
    <message>
        <source>     취소</source>
        <translation>      Cancel</translation>
    </message>
    <message>
        <source>Untransmitted vehicle data : </source>
        <translation>Untransmitted vehicle data : </translation>
    </message>
    <message>
        <source>Are you sure you want to transfer data?</source>
        <translation>Are you sure you want to transfer data?</translation>
    </message>
</context>
<context>
    <name>CWPageMenu</name>
    <message>
        <source>단말기 문제발생시</source>
        <translation>Device problems:</translation>
    </message>
    <message>
        <source>콜센터 : (전용선) 1588-0000 , 02-0000-0000</source>
        <translation>Call center : (direct line) 1588-0000 , 02-0000-0000</translation>
    </message>
    <message>
        <source>S/N : </source>
        <translation>S/N : </translation>
    </message>
    <message>
        <source>S/N : %1</source>
        <translation>S/N : %1</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>Home</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Visualization</source>
        <translation>Visualization</translation>
    </message>
    <message>
        <source>Power</source>
        <translation>Power</translation>
    </message>
    <message>
        <source>Network</source>
        <translation>Network</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
</context>
<context>
    <name>CWPageNetwork</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>WiFi-Network</source>
        <translation>Wi-Fi Networks</translation>
    </message>
    <message>
        <source>   추 가</source>
        <translation>   Add</translation>
    </message>
    <message>
        <source>상태</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Wi-Fi</source>
        <translation>Wi-Fi</translation>
    </message>
    <message>
        <source>LTE</source>
        <translation>LTE</translation>
    </message>
    <message>
        <source>ETH</source>
        <translation>ETH</translation>
    </message>
    <message>
        <source>Network 연결정보</source>
        <translation>Connection info</translation>
    </message>
    <message>
        <source>Connecting..</source>
        <translation>Connecting..</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>Connect failed</source>
        <translation>Connect failed</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>Disconnected</translation>
    </message>
    <message>
        <source>eth0 on failed</source>
        <translation>eth0 on failed</translation>
    </message>
    <message>
        <source>Wifi on failed</source>
        <translation>Wifi on failed</translation>
    </message>
    <message>
        <source>No LTE modem found.
LTE connects once a modem is attached.</source>
        <translation>No LTE modem found.
LTE connects once a modem is attached.</translation>
    </message>
</context>
<context>
    <name>CWPagePolicySetting</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>적 용</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>목록 갱신</source>
        <translation>Refresh list</translation>
    </message>
    <message>
        <source>The selected item does not exist.
Please select an item.</source>
        <translation>The selected item does not exist.
Please select an item.</translation>
    </message>
    <message>
        <source>Policy file has been set 
to the selected vehicle.</source>
        <translation>Policy file has been set 
to the selected vehicle.</translation>
    </message>
    <message>
        <source>Download failed</source>
        <translation>Download failed</translation>
    </message>
    <message>
        <source>Downloading vehicle info</source>
        <translation>Downloading vehicle info</translation>
    </message>
    <message>
        <source>Loading vehicle info</source>
        <translation>Loading vehicle info</translation>
    </message>
    <message>
        <source>Loading vehicle info list</source>
        <translation>Loading vehicle info list</translation>
    </message>
    <message>
        <source>No vehicle list has been downloaded yet.
Tap &quot;%1&quot; to download it from the collection server.</source>
        <translation>No vehicle list has been downloaded yet.
Tap &quot;%1&quot; to download it from the collection server.</translation>
    </message>
    <message>
        <source>No vehicle matches the search keywords.</source>
        <translation>No vehicle matches the search keywords.</translation>
    </message>
</context>
<context>
    <name>CWPagePowerManager</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>측정대상 : </source>
        <translation>Target : </translation>
    </message>
    <message>
        <source>측정주기 : </source>
        <translation>Cycle : </translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation type="vanished">TextLabel</translation>
    </message>
    <message>
        <source>설정</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>전력그래프</source>
        <translation>Graph</translation>
    </message>
    <message>
        <source>START

</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>전력소모량</source>
        <translation>Power</translation>
    </message>
    <message>
        <source>총 : </source>
        <translation>Sum:</translation>
    </message>
    <message>
        <source>TYPE 1 :</source>
        <translation>TYPE 1 :</translation>
    </message>
    <message>
        <source>0A</source>
        <translation>0A</translation>
    </message>
    <message>
        <source>0</source>
        <translation>0</translation>
    </message>
    <message>
        <source>TYPE 2 :</source>
        <translation>TYPE 2 :</translation>
    </message>
    <message>
        <source>TYPE 3 :</source>
        <translation>TYPE 3 :</translation>
    </message>
    <message>
        <source>%]</source>
        <translation>%]</translation>
    </message>
    <message>
        <source>[</source>
        <translation>[</translation>
    </message>
    <message>
        <source>A</source>
        <translation>A</translation>
    </message>
    <message>
        <source>W]</source>
        <translation>W]</translation>
    </message>
    <message>
        <source>전류 : </source>
        <translation>I : </translation>
    </message>
    <message>
        <source>전압 : </source>
        <translation>Voltage : </translation>
    </message>
    <message>
        <source>SOC : </source>
        <translation>SOC : </translation>
    </message>
    <message>
        <source>누적 총 방전량 : </source>
        <translation>Discharged : </translation>
    </message>
    <message>
        <source>0분</source>
        <translation>0 min</translation>
    </message>
    <message>
        <source>누적시간 : </source>
        <translation>Time : </translation>
    </message>
    <message>
        <source>V</source>
        <translation>V</translation>
    </message>
    <message>
        <source>%</source>
        <translation>%</translation>
    </message>
    <message>
        <source>Ah</source>
        <translation>Ah</translation>
    </message>
    <message>
        <source>배터리</source>
        <translation>Batt</translation>
    </message>
    <message>
        <source>발전기</source>
        <translation>Gen</translation>
    </message>
    <message>
        <source>발전량 : </source>
        <translation>Output : </translation>
    </message>
    <message>
        <source>발전 전압 :</source>
        <translation>Voltage :</translation>
    </message>
    <message>
        <source>누적 발전량 :</source>
        <translation>Generated :</translation>
    </message>
    <message>
        <source>누적 시간 :</source>
        <translation>Time :</translation>
    </message>
    <message>
        <source>NO</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>부하명 (퓨즈명)</source>
        <translation>Load (fuse)</translation>
    </message>
    <message>
        <source>소모율(A)</source>
        <translation>Current (A)</translation>
    </message>
    <message>
        <source>점유율(%)</source>
        <translation>Share (%)</translation>
    </message>
    <message>
        <source>평균</source>
        <translation>Average</translation>
    </message>
    <message>
        <source>소모량(Ah)</source>
        <translation>Charge (Ah)</translation>
    </message>
    <message>
        <source>실시간 (현재)</source>
        <translation>Real time (now)</translation>
    </message>
    <message>
        <source>누적</source>
        <translation>Accumulated</translation>
    </message>
    <message>
        <source>저장</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>취소</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>전체 부하 적용 : </source>
        <translation>Apply to all : </translation>
    </message>
    <message>
        <source>측정여부</source>
        <translation>Measure</translation>
    </message>
    <message>
        <source>측정주기</source>
        <translation>Cycle</translation>
    </message>
    <message>
        <source>부하명(퓨즈명)</source>
        <translation>Load (fuse)</translation>
    </message>
    <message>
        <source>TYPE</source>
        <translation>TYPE</translation>
    </message>
    <message>
        <source>Policy Updating</source>
        <translation>Updating policy</translation>
    </message>
    <message>
        <source>%1시간 </source>
        <translation>%1 h </translation>
    </message>
    <message>
        <source>%1분</source>
        <translation>%1 min</translation>
    </message>
    <message>
        <source>STOP

</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>%1</source>
        <translation>%1</translation>
    </message>
    <message>
        <source>개</source>
        <translation> loads</translation>
    </message>
    <message>
        <source>none</source>
        <translation>none</translation>
    </message>
    <message>
        <source> (센싱개수/총부하개수) </source>
        <translation> (measured/total) </translation>
    </message>
    <message>
        <source>Power load settings file has an error
The load settings are back to their defaults</source>
        <translation>Power load settings file has an error
The load settings are back to their defaults</translation>
    </message>
</context>
<context>
    <name>CWPagePowerOffAni</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>시스템 종료 중입니다.</source>
        <translation>The system is shutting down.</translation>
    </message>
    <message>
        <source>잠시만 기다려 주세요.</source>
        <translation>Please wait a moment.</translation>
    </message>
</context>
<context>
    <name>CWPageSetting</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>차량 설정</source>
        <translation>Vehicle settings</translation>
    </message>
    <message>
        <source>버전 업데이트</source>
        <translation>Version update</translation>
    </message>
    <message>
        <source>언어 및 시간</source>
        <translation>Language and time</translation>
    </message>
    <message>
        <source>언어 변경</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>시간 동기화</source>
        <translation>Time sync</translation>
    </message>
    <message>
        <source>종료 대기</source>
        <translation>Shutdown after ignition off</translation>
    </message>
    <message>
        <source>1 분 후 종료</source>
        <translation>Shut down after 1 min</translation>
    </message>
    <message>
        <source>5 분 후 종료</source>
        <translation>Shut down after 5 min</translation>
    </message>
    <message>
        <source>10분 후 종료</source>
        <translation>Shut down after 10 min</translation>
    </message>
    <message>
        <source>20 분 후 종료</source>
        <translation>Shut down after 20 min</translation>
    </message>
    <message>
        <source>30 분 후 종료</source>
        <translation>Shut down after 30 min</translation>
    </message>
    <message>
        <source>항상 켜짐</source>
        <translation>Always on</translation>
    </message>
    <message>
        <source>즉시</source>
        <translation>Immediately</translation>
    </message>
    <message>
        <source>화면 조명 시간</source>
        <translation>Screen time-out</translation>
    </message>
    <message>
        <source>1 분 후 꺼짐</source>
        <translation>Off after 1 min</translation>
    </message>
    <message>
        <source>5 분 후 꺼짐</source>
        <translation>Off after 5 min</translation>
    </message>
    <message>
        <source>10 분 후 꺼짐</source>
        <translation>Off after 10 min</translation>
    </message>
    <message>
        <source>저장소</source>
        <translation>Storage</translation>
    </message>
    <message>
        <source>서버 저장</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>서버 저장 + SD 카드</source>
        <translation>Server + SD card</translation>
    </message>
    <message>
        <source>밝기</source>
        <translation>Brightness</translation>
    </message>
    <message>
        <source>Korean</source>
        <translation>한국어</translation>
    </message>
    <message>
        <source>English</source>
        <translation>English</translation>
    </message>
    <message>
        <source>GPS</source>
        <translation>GPS</translation>
    </message>
    <message>
        <source>Internet</source>
        <translation>Internet</translation>
    </message>
    <message>
        <source>Time sync settings failed
Please check the network status</source>
        <translation>Time sync settings failed
Please check the network status</translation>
    </message>
    <message>
        <source>Time sync settings failed
Please check the GPS status</source>
        <translation>Time sync settings failed
Please check the GPS status</translation>
    </message>
    <message>
        <source>Time sync settings failed
GPS connection failed</source>
        <translation>Time sync settings failed
GPS connection failed</translation>
    </message>
    <message>
        <source>Time sync settings have been applied</source>
        <translation>Time sync settings have been applied</translation>
    </message>
</context>
<context>
    <name>CWPageStatus</name>
    <message>
        <source>%1 MB (%2개)</source>
        <translation>%1 MB (%2 files)</translation>
    </message>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>네트워크 데이터 수집 상태</source>
        <translation>Network data status</translation>
    </message>
    <message>
        <source>수집채널</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>수집용량(Byte)</source>
        <translation>Volume (MB)</translation>
    </message>
    <message>
        <source>부하율(%)</source>
        <translation>Load (%)</translation>
    </message>
    <message>
        <source>추가 동작</source>
        <translation>Extra</translation>
    </message>
    <message>
        <source>수집모드</source>
        <translation>Mode</translation>
    </message>
    <message>
        <source>CCP/진단 데이터 수집</source>
        <translation>CCP/Diag. data</translation>
    </message>
    <message>
        <source>구분</source>
        <translation>Item</translation>
    </message>
    <message>
        <source>상태</source>
        <translation>State</translation>
    </message>
    <message>
        <source>수집항목</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>CCP</source>
        <translation>CCP</translation>
    </message>
    <message>
        <source>J1979</source>
        <translation>J1979</translation>
    </message>
    <message>
        <source>진단</source>
        <translation>Diagnosis</translation>
    </message>
    <message>
        <source>CCP/진단/
ECU리프로그램</source>
        <translation>CCP/Diag/
ECU Reprog.</translation>
    </message>
    <message>
        <source>단말 상태</source>
        <translation>Device
Status</translation>
    </message>
    <message>
        <source>확장 모듈 채널 및 데이터 수집 상태</source>
        <translation>Ext. module channels</translation>
    </message>
    <message>
        <source>상세
정보</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>무선망 네트워크 전송 상태</source>
        <translation>Wireless transfer</translation>
    </message>
    <message>
        <source>  데이터 수집량</source>
        <translation>  Collected since start</translation>
    </message>
    <message>
        <source>  네트워크 전송량</source>
        <translation>  Sent</translation>
    </message>
    <message>
        <source>  미전송 데이터량</source>
        <translation>  Not yet sent (stored)</translation>
    </message>
    <message>
        <source>  수집량 (시작 후)</source>
        <translation type="vanished">  Collected since start</translation>
    </message>
    <message>
        <source>  미전송 (저장 중)</source>
        <translation type="vanished">  Not yet sent (stored)</translation>
    </message>
</context>
<context>
    <name>CWPageVisualization</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
</context>
<context>
    <name>CWPassPopup</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>     연결</source>
        <translation>     Join</translation>
    </message>
    <message>
        <source>    취소</source>
        <translation>      Cancel</translation>
    </message>
    <message>
        <source>보기</source>
        <translation>Show</translation>
    </message>
</context>
<context>
    <name>CWPortInputPopup</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>    취소</source>
        <translation>      Cancel</translation>
    </message>
    <message>
        <source>     변경</source>
        <translation>      Apply</translation>
    </message>
</context>
<context>
    <name>CWPowerVisualizationChart</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
</context>
<context>
    <name>CWPowerVisualizationChartFragment</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Message name</source>
        <translation>Message name</translation>
    </message>
    <message>
        <source>Signal name</source>
        <translation>Signal name</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>Unit</source>
        <translation>Unit</translation>
    </message>
    <message>
        <source>Min</source>
        <translation>Min</translation>
    </message>
    <message>
        <source>Max</source>
        <translation>Max</translation>
    </message>
</context>
<context>
    <name>CWQPopup</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>     확인</source>
        <translation>     OK</translation>
    </message>
    <message>
        <source>     취소</source>
        <translation>      Cancel</translation>
    </message>
</context>
<context>
    <name>CWRawDataOnlyItem</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
</context>
<context>
    <name>CWRawDataPanelItem</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
</context>
<context>
    <name>CWRawDataPanelMenuPopup</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Move to Prev. Chart</source>
        <translation>Move to Prev. Chart</translation>
    </message>
    <message>
        <source>Move to Next Chart</source>
        <translation>Move to Next Chart</translation>
    </message>
    <message>
        <source>Show Bar</source>
        <translation>Show Bar</translation>
    </message>
    <message>
        <source>Auto Scale On</source>
        <translation>Auto Scale On</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Hide</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Show</translation>
    </message>
</context>
<context>
    <name>CWRecognizeTouchGesture</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
</context>
<context>
    <name>CWSDCardPopup</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>     확인</source>
        <translation>     OK</translation>
    </message>
    <message>
        <source>SD 카드 데이터 삭제</source>
        <translation>Delete SD card data</translation>
    </message>
    <message>
        <source>SD 카드 포멧 (FAT)</source>
        <translation>Format SD card (FAT)</translation>
    </message>
    <message>
        <source>SD 카드 해제</source>
        <translation>Unmount SD card</translation>
    </message>
    <message>
        <source>     취소</source>
        <translation>      Cancel</translation>
    </message>
</context>
<context>
    <name>CWSelectPopup</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>     확인</source>
        <translation>     OK</translation>
    </message>
    <message>
        <source>Message 1</source>
        <translation>Message 1</translation>
    </message>
    <message>
        <source>Message 2</source>
        <translation>Message 2</translation>
    </message>
    <message>
        <source>     취소</source>
        <translation>      Cancel</translation>
    </message>
</context>
<context>
    <name>CWShutdownAfterIgnitionOff</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>즉시 종료</source>
        <translation>Shut down</translation>
    </message>
    <message>
        <source>팝업 숨김</source>
        <translation>Hide</translation>
    </message>
    <message>
        <source>Are you sure you want to quit?</source>
        <translation>Are you sure you want to quit?</translation>
    </message>
    <message>
        <source>Do not have a secondary battery,
 shut down the device after %1
 To continue using turn the ignition on</source>
        <translation>Do not have a secondary battery,
 shut down the device after %1
 To continue using turn the ignition on</translation>
    </message>
    <message>
        <source>Shut down the device after %1</source>
        <translation>Shut down the device after %1</translation>
    </message>
    <message>
        <source>%1min %2sec </source>
        <translation>%1 min %2 s </translation>
    </message>
    <message>
        <source>%1sec </source>
        <translation>%1 s </translation>
    </message>
    <message>
        <source>%1min </source>
        <translation>%1 min </translation>
    </message>
</context>
<context>
    <name>CWSlideText</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
</context>
<context>
    <name>CWStatusPopup</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>CCP/XCP
Trigger</source>
        <translation>CCP/XCP
Trigger</translation>
    </message>
    <message>
        <source>CCP/XCP
Stop</source>
        <translation>CCP/XCP
Stop</translation>
    </message>
    <message>
        <source>Diag Stop</source>
        <translation>Diag Stop</translation>
    </message>
    <message>
        <source>J1979 Stop</source>
        <translation>J1979 Stop</translation>
    </message>
    <message>
        <source>CCP/XCP
Start</source>
        <translation>CCP/XCP
Start</translation>
    </message>
    <message>
        <source>Diag Start</source>
        <translation>Diag Start</translation>
    </message>
    <message>
        <source>J1979 Start</source>
        <translation>J1979 Start</translation>
    </message>
    <message>
        <source>ECU
Reprogram</source>
        <translation>ECU
Reprogram</translation>
    </message>
    <message>
        <source>CCP/XCP trigger sent</source>
        <translation>CCP/XCP trigger sent</translation>
    </message>
    <message>
        <source>CCP/XCP trigger waits for the logger engine:
it is sent when the engine connects</source>
        <translation>CCP/XCP trigger waits for the logger engine:
it is sent when the engine connects</translation>
    </message>
    <message>
        <source>CCP/XCP Start unavailable: no %1 in the application folder</source>
        <translation>CCP/XCP Start unavailable: no %1 in the application folder</translation>
    </message>
    <message>
        <source>J1979 Start unavailable: no %1 in the application folder</source>
        <translation>J1979 Start unavailable: no %1 in the application folder</translation>
    </message>
    <message>
        <source>Diag Start unavailable: no %1 in the application folder</source>
        <translation>Diag Start unavailable: no %1 in the application folder</translation>
    </message>
</context>
<context>
    <name>CWStatusPopupList</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Message ID</source>
        <translation>Message ID</translation>
    </message>
    <message>
        <source>Message Name</source>
        <translation>Message Name</translation>
    </message>
    <message>
        <source>Collection Speed[ms]</source>
        <translation>Collection Speed[ms]</translation>
    </message>
</context>
<context>
    <name>CWTimeAxisScrollBar</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
</context>
<context>
    <name>CWUpdatePopup</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>네</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>아니오</source>
        <translation>No</translation>
    </message>
</context>
<context>
    <name>CWVKButton</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
</context>
<context>
    <name>CWValueAxis</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
</context>
<context>
    <name>CWValueAxisPressedPopup</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Auto scale</source>
        <translation>Auto scale</translation>
    </message>
    <message>
        <source>Scale to Fit</source>
        <translation>Scale to Fit</translation>
    </message>
    <message>
        <source>Scale up</source>
        <translation>Scale up</translation>
    </message>
    <message>
        <source>Scale down</source>
        <translation>Scale down</translation>
    </message>
    <message>
        <source>Default Scale</source>
        <translation>Default Scale</translation>
    </message>
</context>
<context>
    <name>CWVirtualKeyboard</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>The field is full (at most %1 characters)</source>
        <translation>The field is full (at most %1 characters)</translation>
    </message>
</context>
<context>
    <name>CWVisualizationAlarm</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Beep</source>
        <translation>Beep</translation>
    </message>
    <message>
        <source>Trigger</source>
        <translation>Trigger</translation>
    </message>
    <message>
        <source>Event #00</source>
        <translation>Event #00</translation>
    </message>
    <message>
        <source>Event #01</source>
        <translation>Event #01</translation>
    </message>
    <message>
        <source>Event #02</source>
        <translation>Event #02</translation>
    </message>
    <message>
        <source>Event #03</source>
        <translation>Event #03</translation>
    </message>
    <message>
        <source>Event #04</source>
        <translation>Event #04</translation>
    </message>
    <message>
        <source>Event #05</source>
        <translation>Event #05</translation>
    </message>
    <message>
        <source>Event #06</source>
        <translation>Event #06</translation>
    </message>
    <message>
        <source>Event #07</source>
        <translation>Event #07</translation>
    </message>
    <message>
        <source>Event #08</source>
        <translation>Event #08</translation>
    </message>
    <message>
        <source>Event #09</source>
        <translation>Event #09</translation>
    </message>
    <message>
        <source>Event #10</source>
        <translation>Event #10</translation>
    </message>
    <message>
        <source>Event #11</source>
        <translation>Event #11</translation>
    </message>
    <message>
        <source>Event #12</source>
        <translation>Event #12</translation>
    </message>
    <message>
        <source>Event #13</source>
        <translation>Event #13</translation>
    </message>
    <message>
        <source>Event #14</source>
        <translation>Event #14</translation>
    </message>
    <message>
        <source>Event #15</source>
        <translation>Event #15</translation>
    </message>
    <message>
        <source>Edge</source>
        <translation>Edge</translation>
    </message>
    <message>
        <source>OnTrue</source>
        <translation>OnTrue</translation>
    </message>
    <message>
        <source>OnFalse</source>
        <translation>OnFalse</translation>
    </message>
    <message>
        <source>OnChange</source>
        <translation>OnChange</translation>
    </message>
    <message>
        <source>Disable</source>
        <translation>Disable</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Duration</translation>
    </message>
    <message>
        <source>msec</source>
        <translation>msec</translation>
    </message>
    <message>
        <source>sec</source>
        <translation>sec</translation>
    </message>
    <message>
        <source>min</source>
        <translation>min</translation>
    </message>
    <message>
        <source>You should be select OnChange for use only one signal</source>
        <translation>Select OnChange to use a single signal</translation>
    </message>
    <message>
        <source>Trigger info has been saved</source>
        <translation>Trigger info has been saved</translation>
    </message>
    <message>
        <source>Do not save because the expression is not vaild</source>
        <translation>Not saved: the expression is not valid</translation>
    </message>
    <message>
        <source>Unsaved data will be lost.
If you want to save, press OK button.</source>
        <translation>Unsaved data will be lost.
If you want to save, press OK button.</translation>
    </message>
    <message>
        <source>Do not store the trigger info</source>
        <translation>Do not store the trigger info</translation>
    </message>
</context>
<context>
    <name>CWVisualizationCanView</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>DLC</source>
        <translation>DLC</translation>
    </message>
    <message>
        <source>Data</source>
        <translation>Data</translation>
    </message>
    <message>
        <source>Sort By</source>
        <translation>Sort By</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>AM</source>
        <translation>AM</translation>
    </message>
    <message>
        <source>PM</source>
        <translation>PM</translation>
    </message>
</context>
<context>
    <name>CWVisualizationChart</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>SEC</source>
        <translation>SEC</translation>
    </message>
    <message>
        <source>MIN</source>
        <translation>MIN</translation>
    </message>
    <message>
        <source>No.%1
Edge : %2, Duration : %3
%4</source>
        <translation>No.%1
Edge : %2, Duration : %3
%4</translation>
    </message>
</context>
<context>
    <name>CWVisualizationChartFragment</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Message name</source>
        <translation>Message name</translation>
    </message>
    <message>
        <source>Signal name</source>
        <translation>Signal name</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>Unit</source>
        <translation>Unit</translation>
    </message>
    <message>
        <source>Min</source>
        <translation>Min</translation>
    </message>
    <message>
        <source>Max</source>
        <translation>Max</translation>
    </message>
</context>
<context>
    <name>CWVisualizationPreset</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Launch</source>
        <translation>Launch</translation>
    </message>
    <message>
        <source>Add New</source>
        <translation>Add New</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>Preset</source>
        <translation>Preset</translation>
    </message>
    <message>
        <source>Signal</source>
        <translation>Signal</translation>
    </message>
    <message>
        <source>loading preset list</source>
        <translation>loading preset list</translation>
    </message>
    <message>
        <source>최대 20개 까지 가능합니다.</source>
        <translation>At most 20 signals are allowed.</translation>
    </message>
    <message>
        <source>최대 10개 까지 가능합니다.</source>
        <translation>At most 10 signals are allowed.</translation>
    </message>
    <message>
        <source>더이성 시그널을 추가 할 수 없습니다.</source>
        <translation>No more signals can be added.</translation>
    </message>
    <message>
        <source>사용할 수 없는 시그널이</source>
        <translation>Signals that cannot be used</translation>
    </message>
    <message>
        <source>포함되어 있습니다.</source>
        <translation>are included.</translation>
    </message>
    <message>
        <source>사용할 수 없는 시그널입니다.</source>
        <translation>These signals cannot be used.</translation>
    </message>
    <message>
        <source>시그널 정보가 없습니다.</source>
        <translation>There is no signal information.</translation>
    </message>
    <message>
        <source>시그널을 추가해 주세요.</source>
        <translation>Please add signals.</translation>
    </message>
    <message>
        <source>Event #%1</source>
        <translation>Event #%1</translation>
    </message>
    <message>
        <source>The signals of %1 changed,
so its alarms were removed: %2</source>
        <translation>The signals of %1 changed,
so its alarms were removed: %2</translation>
    </message>
</context>
<context>
    <name>CWWifiList</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>삭 제</source>
        <translation>Delete</translation>
    </message>
</context>
<context>
    <name>DataManager</name>
    <message>
        <source>PresetLayout file has an error
PresetLayout file has been removed</source>
        <translation>PresetLayout file has an error
PresetLayout file has been removed</translation>
    </message>
    <message>
        <source>PwrPresetLayout file has an error
PwrPresetLayout file has been removed</source>
        <translation>PwrPresetLayout file has an error
PwrPresetLayout file has been removed</translation>
    </message>
    <message>
        <source>Trigger info file has an error
Trigger info file has been removed</source>
        <translation>Trigger info file has an error
Trigger info file has been removed</translation>
    </message>
    <message>
        <source>%1 has an error.
It could not be set aside and is left as it is.</source>
        <translation type="vanished">%1 has an error.
It could not be set aside and is left as it is.</translation>
    </message>
    <message>
        <source>The damaged %1 is kept beside it as %2</source>
        <translation type="vanished">The damaged %1 is kept beside it as %2</translation>
    </message>
    <message>
        <source>%1 could not be set aside and is left as it is;
changes are not saved to it</source>
        <translation>%1 could not be set aside and is left as it is;
changes are not saved to it</translation>
    </message>
    <message>
        <source>Its contents were saved as %1</source>
        <translation>Its contents were saved as %1</translation>
    </message>
    <message>
        <source>The change was not saved:
%1 is damaged or cannot be written</source>
        <translation>The change was not saved:
%1 is damaged or cannot be written</translation>
    </message>
</context>
<context>
    <name>EcuReprogramManager</name>
    <message>
        <source>No ECU reprogram data</source>
        <translation>No ECU reprogram data</translation>
    </message>
    <message>
        <source>Server error : </source>
        <translation>Server error : </translation>
    </message>
    <message>
        <source>ECU Data removed from server
ECU File ID : </source>
        <translation>ECU Data removed from server
ECU File ID : </translation>
    </message>
    <message>
        <source>ECU Data download finished
ECU File ID : </source>
        <translation>ECU Data download finished
ECU File ID : </translation>
    </message>
    <message>
        <source>ECU Data in use, download refused
ECU File ID : </source>
        <translation>ECU Data in use, download refused
ECU File ID : </translation>
    </message>
    <message>
        <source>PC Reprogramming data
ECU File ID : </source>
        <translation>PC Reprogramming data
ECU File ID : </translation>
    </message>
    <message>
        <source>No free ECU package number left</source>
        <translation type="vanished">No free ECU package number left</translation>
    </message>
    <message>
        <source>it has no %1 at its top level</source>
        <translation>it has no %1 at its top level</translation>
    </message>
    <message>
        <source>its %1 cannot be read</source>
        <translation>its %1 cannot be read</translation>
    </message>
    <message>
        <source>it could not be stored</source>
        <translation>it could not be stored</translation>
    </message>
    <message>
        <source>ECU Data download failed: %1
ECU File ID : </source>
        <translation>ECU Data download failed: %1
ECU File ID : </translation>
    </message>
    <message>
        <source>ECU package %1 refused:
%2</source>
        <translation type="vanished">ECU package %1 refused:
%2</translation>
    </message>
    <message>
        <source>no free ECU package number is left</source>
        <translation>no free ECU package number is left</translation>
    </message>
    <message>
        <source>a file name in it leads out of its folder</source>
        <translation>a file name in it leads out of its folder</translation>
    </message>
    <message>
        <source>it holds a link or a special file</source>
        <translation>it holds a link or a special file</translation>
    </message>
    <message>
        <source>it is too large when unpacked</source>
        <translation>it is too large when unpacked</translation>
    </message>
    <message>
        <source>it holds too many files</source>
        <translation>it holds too many files</translation>
    </message>
    <message>
        <source>it is not a zip archive</source>
        <translation>it is not a zip archive</translation>
    </message>
    <message>
        <source>it is not a tar archive</source>
        <translation>it is not a tar archive</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>it is not a regular file</translation>
    </message>
    <message>
        <source>it holds a file name twice</source>
        <translation>it holds a file name twice</translation>
    </message>
    <message>
        <source>it holds an encrypted file</source>
        <translation>it holds an encrypted file</translation>
    </message>
    <message>
        <source>the archive is damaged</source>
        <translation>the archive is damaged</translation>
    </message>
    <message>
        <source>the archive is empty</source>
        <translation>the archive is empty</translation>
    </message>
    <message>
        <source>it could not be unpacked on this device</source>
        <translation>it could not be unpacked on this device</translation>
    </message>
</context>
<context>
    <name>LoopbackPort</name>
    <message>
        <source>command link</source>
        <translation>command link</translation>
    </message>
    <message>
        <source>Port %1 of the %2 is taken by another program; using port %3</source>
        <translation>Port %1 of the %2 is taken by another program; using port %3</translation>
    </message>
    <message>
        <source>live-data link</source>
        <translation>live-data link</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>The following ORVA will be updated at boot time
Do not turn off until the update is complete the power ORVA</source>
        <translation>ORVA will be updated at the next boot.
Do not turn the power off until the update is complete.</translation>
    </message>
    <message>
        <source>Battery remaing 15%.
 There is a risk of discharge
 of the secondary battery.</source>
        <translation>Battery at 15%.
The secondary battery
may run flat.</translation>
    </message>
    <message>
        <source>Battery remaing 5%.
 There is a risk of discharge
 of the secondary battery,
 it shuts down the system.</source>
        <translation>Battery at 5%.
The secondary battery may run flat:
the system shuts down.</translation>
    </message>
    <message>
        <source>The internal memory
 is being used by more than 90%.</source>
        <translation>The internal memory
 is being used by more than 90%.</translation>
    </message>
    <message>
        <source>The SD Card
 is being used by more than 90%.</source>
        <translation>The SD Card
 is being used by more than 90%.</translation>
    </message>
    <message>
        <source>calibration file has been removed</source>
        <translation>The calibration file has been removed</translation>
    </message>
    <message>
        <source>Policy file updated</source>
        <translation>Policy file updated</translation>
    </message>
    <message>
        <source>ERROR : Failed to update policy file</source>
        <translation>ERROR : Failed to update policy file</translation>
    </message>
    <message>
        <source>NO SD Card
Can not save data</source>
        <translation>NO SD Card
Can not save data</translation>
    </message>
    <message>
        <source>The folder %1 cannot be created</source>
        <translation>The folder %1 cannot be created</translation>
    </message>
    <message>
        <source>The file cannot be written</source>
        <translation>The file cannot be written</translation>
    </message>
    <message>
        <source>Screen saved as %1</source>
        <translation>Screen saved as %1</translation>
    </message>
    <message>
        <source>Screen not saved: %1</source>
        <translation>Screen not saved: %1</translation>
    </message>
    <message>
        <source>The settings file was damaged: %1 unreadable line(s) dropped,
those settings are back to their defaults (copy: %2)</source>
        <translation type="vanished">The settings file was damaged: %1 unreadable line(s) dropped,
those settings are back to their defaults (copy: %2)</translation>
    </message>
    <message>
        <source>Settings file was empty
All settings are back to their defaults:
choose the vehicle and the settings again</source>
        <translation>Settings file was empty
All settings are back to their defaults:
choose the vehicle and the settings again</translation>
    </message>
    <message>
        <source>Settings file was empty
The vehicle %1 was taken from the policy file,
the other settings are back to their defaults</source>
        <translation>Settings file was empty
The vehicle %1 was taken from the policy file,
the other settings are back to their defaults</translation>
    </message>
    <message>
        <source>The vehicle %1 was taken from the policy file</source>
        <translation>The vehicle %1 was taken from the policy file</translation>
    </message>
    <message numerus="yes">
        <source>The settings file was damaged: %n unreadable line(s) dropped,
those settings are back to their defaults (copy: %1)</source>
        <translation>
            <numerusform>The settings file was damaged: %n unreadable line dropped,
that setting is back to its default (copy: %1)</numerusform>
            <numerusform>The settings file was damaged: %n unreadable lines dropped,
those settings are back to their defaults (copy: %1)</numerusform>
        </translation>
    </message>
    <message>
        <source>Settings file was incomplete</source>
        <translation>Settings file was incomplete</translation>
    </message>
</context>
<context>
    <name>cwPageLoading</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
</context>
<context>
    <name>cwUpdateFirmware</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>update firmware information.

</source>
        <translation>Firmware update information

</translation>
    </message>
    <message>
        <source>preparing update.</source>
        <translation>Preparing the update.</translation>
    </message>
    <message>
        <source>preparing OTA update.</source>
        <translation>Preparing the OTA update.</translation>
    </message>
    <message>
        <source>update is failed.</source>
        <translation>The update failed.</translation>
    </message>
    <message>
        <source>update is failed.
please reboot.</source>
        <translation>The update failed.
Please reboot.</translation>
    </message>
    <message>
        <source>update is complete.
please reboot.</source>
        <translation>The update is complete.
Please reboot.</translation>
    </message>
    <message>
        <source>Recovery Mode img update is in progress</source>
        <translation>Recovery Mode img update is in progress</translation>
    </message>
    <message>
        <source>Factory Reset img update is in progress</source>
        <translation>Factory Reset img update is in progress</translation>
    </message>
    <message>
        <source>App Reset img update is in progress</source>
        <translation>App Reset img update is in progress</translation>
    </message>
    <message>
        <source>Mcu Reset img update is in progress</source>
        <translation>Mcu Reset img update is in progress</translation>
    </message>
    <message>
        <source>Bsp Reset img update is in progress</source>
        <translation>Bsp Reset img update is in progress</translation>
    </message>
    <message>
        <source>Extension(Analog) Reset img update is in progress</source>
        <translation>Extension(Analog) Reset img update is in progress</translation>
    </message>
    <message>
        <source>Extension(Thermocouple) Reset img update is in progress</source>
        <translation>Extension(Thermocouple) Reset img update is in progress</translation>
    </message>
    <message>
        <source>Analog Reset img update is in progress</source>
        <translation>Analog Reset img update is in progress</translation>
    </message>
    <message>
        <source>Thermocouple Reset img update is in progress</source>
        <translation>Thermocouple Reset img update is in progress</translation>
    </message>
</context>
</TS>
