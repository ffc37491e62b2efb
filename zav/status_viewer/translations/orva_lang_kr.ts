<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>CWAddWifiPopup</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Network 추가</source>
        <translation>네트워크 추가</translation>
    </message>
    <message>
        <source>없음</source>
        <translation>없음</translation>
    </message>
    <message>
        <source>     연결</source>
        <translation>     연결</translation>
    </message>
    <message>
        <source>    취소</source>
        <translation>    취소</translation>
    </message>
    <message>
        <source>보기</source>
        <translation>보기</translation>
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
        <translation>이름</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>값</translation>
    </message>
    <message>
        <source>Unit</source>
        <translation>단위</translation>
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
        <translation>프리셋</translation>
    </message>
    <message>
        <source>Beep On</source>
        <translation>경고음 켜기</translation>
    </message>
    <message>
        <source>Beep Off</source>
        <translation>경고음 끄기</translation>
    </message>
    <message>
        <source>Capture screen</source>
        <translation>화면 캡처</translation>
    </message>
    <message>
        <source>Full Screen On</source>
        <translation>전체 화면 켜기</translation>
    </message>
    <message>
        <source>View Mode</source>
        <translation>보기 모드</translation>
    </message>
    <message>
        <source>Layout</source>
        <translation>레이아웃</translation>
    </message>
    <message>
        <source>Raw Message View</source>
        <translation>원시 메시지 보기</translation>
    </message>
    <message>
        <source>Alarm Setting</source>
        <translation>알람 설정</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>나가기</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>기본</translation>
    </message>
    <message>
        <source>Graph Only</source>
        <translation>그래프만</translation>
    </message>
    <message>
        <source>Raw Data Panel Only</source>
        <translation>원시 데이터 패널만</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>저장</translation>
    </message>
    <message>
        <source>Load</source>
        <translation>불러오기</translation>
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
        <translation>시험명</translation>
    </message>
    <message>
        <source>단말 상태 : 중단

</source>
        <translation>단말 상태 : 중단

</translation>
    </message>
    <message>
        <source>Stopped

</source>
        <translation>단말 상태 : 중단

</translation>
    </message>
    <message>
        <source>Running

</source>
        <translation>단말 상태 : 수집 중

</translation>
    </message>
    <message>
        <source>Can not start the test.
Please check the test name.</source>
        <translation>시험을 시작할 수 없습니다.
시험명을 확인해 주세요.</translation>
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
        <translation>출처</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>날짜</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>이름</translation>
    </message>
    <message>
        <source>No</source>
        <translation>번호</translation>
    </message>
    <message>
        <source>Protocol</source>
        <translation>프로토콜</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>버전</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>server</source>
        <translation>서버</translation>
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
        <translation>경로</translation>
    </message>
    <message>
        <source>Target</source>
        <translation>대상</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>날짜</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>시간</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>결과</translation>
    </message>
    <message>
        <source>Error code</source>
        <translation>오류 코드</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>상태</translation>
    </message>
    <message>
        <source>Log</source>
        <translation>로그</translation>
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
        <translation>   예</translation>
    </message>
    <message>
        <source>     취소</source>
        <translation>     취소</translation>
    </message>
    <message>
        <source>시스템을 종료 하시겠습니까?</source>
        <translation>시스템을 종료 하시겠습니까?</translation>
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
        <translation>채널</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>용량</translation>
    </message>
    <message>
        <source>Rate</source>
        <translation>부하율</translation>
    </message>
    <message>
        <source>Mode</source>
        <translation>모드</translation>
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
        <translation>채널</translation>
    </message>
    <message>
        <source>수집 여부</source>
        <translation>수집 여부</translation>
    </message>
    <message>
        <source>값</source>
        <translation>값</translation>
    </message>
    <message>
        <source>단위</source>
        <translation>단위</translation>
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
        <translation>차트 분할</translation>
    </message>
    <message>
        <source>Remove Chart</source>
        <translation>차트 삭제</translation>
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
        <translation>저장:서버+SD 카드</translation>
    </message>
    <message>
        <source>00:00</source>
        <translation>00:00</translation>
    </message>
    <message>
        <source>Storage:Server</source>
        <translation>저장:서버</translation>
    </message>
    <message>
        <source>Storage:None</source>
        <translation>저장:없음</translation>
    </message>
    <message>
        <source>No policy</source>
        <translation>정책 없음</translation>
    </message>
    <message>
        <source>Storage:SD Card</source>
        <translation>저장:SD 카드</translation>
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
        <translation>차량 정보 입력</translation>
    </message>
    <message>
        <source>팀명</source>
        <translation>팀명</translation>
    </message>
    <message>
        <source>관리번호</source>
        <translation>관리번호</translation>
    </message>
    <message>
        <source>차종</source>
        <translation>차종</translation>
    </message>
    <message>
        <source>Please enter at least one or more items</source>
        <translation>하나 이상의 항목을 입력하세요</translation>
    </message>
    <message>
        <source>Please enter at least two characters</source>
        <translation>두 글자 이상 입력하세요</translation>
    </message>
    <message>
        <source>     연결</source>
        <translation>     연결</translation>
    </message>
    <message>
        <source>    취소</source>
        <translation>    취소</translation>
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
        <translation>    취소</translation>
    </message>
    <message>
        <source>     변경</source>
        <translation>     변경</translation>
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
        <translation>     확인</translation>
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
        <translation>전송</translation>
    </message>
    <message>
        <source>MSG ID</source>
        <translation>메시지 ID</translation>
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
        <translation>데이터 (공백 구분)</translation>
    </message>
    <message>
        <source>Resp. ID</source>
        <translation>응답 ID</translation>
    </message>
    <message>
        <source>Period[ms]</source>
        <translation>주기[ms]</translation>
    </message>
    <message>
        <source>TIME</source>
        <translation>시간</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>DATA</source>
        <translation>데이터</translation>
    </message>
    <message>
        <source>Buf Size</source>
        <translation>버퍼 크기</translation>
    </message>
    <message>
        <source>[Line Num]</source>
        <translation>[줄 수]</translation>
    </message>
    <message>
        <source>Clock Set</source>
        <translation>속도 설정</translation>
    </message>
    <message>
        <source>START</source>
        <translation>시작</translation>
    </message>
    <message>
        <source>STOP</source>
        <translation>정지</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>지우기</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>스캔</translation>
    </message>
    <message>
        <source>Copy to SD</source>
        <translation>SD로 복사</translation>
    </message>
    <message>
        <source>711</source>
        <translation type="obsolete">0분 {711?}</translation>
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
        <translation type="obsolete">0분 {722?}</translation>
    </message>
    <message>
        <source>2</source>
        <translation type="obsolete">2</translation>
    </message>
    <message>
        <source>733</source>
        <translation type="obsolete">0분 {733?}</translation>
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
        <translation type="obsolete">0분 {744?}</translation>
    </message>
    <message>
        <source>5</source>
        <translation type="obsolete">5</translation>
    </message>
    <message>
        <source>755</source>
        <translation type="obsolete">0분 {755?}</translation>
    </message>
    <message>
        <source>700</source>
        <translation type="obsolete">0분 {700?}</translation>
    </message>
    <message>
        <source>0</source>
        <translation type="obsolete">0</translation>
    </message>
    <message>
        <source>1000</source>
        <translation type="obsolete">0분 {1000?}</translation>
    </message>
    <message>
        <source>500K</source>
        <translation type="obsolete">0분 {500K?}</translation>
    </message>
    <message>
        <source>1000K</source>
        <translation type="obsolete">0분 {1000K?}</translation>
    </message>
    <message>
        <source>250K</source>
        <translation type="obsolete">0분 {250K?}</translation>
    </message>
    <message>
        <source>100K</source>
        <translation type="obsolete">0분 {100K?}</translation>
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
        <translation>번호</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>이름</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>버전</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>날짜</translation>
    </message>
    <message>
        <source>Protocol</source>
        <translation>프로토콜</translation>
    </message>
    <message>
        <source>CH</source>
        <translation>CH</translation>
    </message>
    <message>
        <source>From</source>
        <translation>출처</translation>
    </message>
    <message>
        <source>History</source>
        <translation>이력</translation>
    </message>
    <message>
        <source>실행 조건</source>
        <translation>실행 조건</translation>
    </message>
    <message>
        <source>SD/USB 데이터 가져오기</source>
        <translation>SD/USB 데이터 가져오기</translation>
    </message>
    <message>
        <source>1. IGN On</source>
        <translation>1. IGN 켜짐</translation>
    </message>
    <message>
        <source>PushButton</source>
        <translation>PushButton</translation>
    </message>
    <message>
        <source>서버 데이터 가져오기</source>
        <translation>서버 데이터 가져오기</translation>
    </message>
    <message>
        <source>2. B+(%1) &gt; 11V</source>
        <translation>2. B+(%1) &gt; 11V</translation>
    </message>
    <message>
        <source>Reprogramming can not proceed
 Please select a list item to the bottom</source>
        <translation>리프로그래밍을 진행할 수 없습니다
 아래 목록에서 항목을 선택해 주세요</translation>
    </message>
    <message>
        <source>Reprogramming...
Are you sure you want to cancel reprogramming?</source>
        <translation>리프로그래밍 중...
리프로그래밍을 취소하시겠습니까?</translation>
    </message>
    <message>
        <source>Reprogramming...
Please wait until the end of reprogramming.</source>
        <translation>리프로그래밍 중...
리프로그래밍이 끝날 때까지 기다려 주세요.</translation>
    </message>
    <message>
        <source>REPROGRAMMING IS READY
Make sure to keep the Engine OFF
and IGN ON state until the end.</source>
        <translation>리프로그래밍 준비 완료
끝날 때까지 엔진 OFF,
IGN ON 상태를 유지해 주세요.</translation>
    </message>
    <message>
        <source>CAN NOT REPROGRAMMING
ACC OFF and try again at IGN ON state.
Are you sure you want to procceed with reprogramming?</source>
        <translation>리프로그래밍할 수 없습니다
ACC OFF 후 IGN ON 상태에서 다시 시도해 주세요.
리프로그래밍을 진행하시겠습니까?</translation>
    </message>
    <message>
        <source>Are you sure you want to delete
the data reprogramming?</source>
        <translation>리프로그래밍 데이터를
삭제하시겠습니까?</translation>
    </message>
    <message>
        <source>Error
- Name : %1
- Version : %2
- Error Code : %3</source>
        <translation>오류
- 이름 : %1
- 버전 : %2
- 오류 코드 : %3</translation>
    </message>
    <message>
        <source>Please remove the item after reprogramming is done</source>
        <translation>리프로그래밍이 끝난 뒤 삭제해 주세요</translation>
    </message>
    <message>
        <source>importing data</source>
        <translation>데이터 가져오는 중</translation>
    </message>
    <message>
        <source>Downloading ECU Reprogramming data</source>
        <translation>ECU 리프로그래밍 데이터 다운로드 중</translation>
    </message>
    <message>
        <source>Download failed</source>
        <translation>다운로드 실패</translation>
    </message>
    <message>
        <source>Already stored, not imported again: %1</source>
        <translation>이미 저장된 패키지라 다시 가져오지 않음: %1</translation>
    </message>
    <message>
        <source>ECU package download failed: server not reachable</source>
        <translation>ECU 패키지 다운로드 실패: 서버에 연결할 수 없습니다</translation>
    </message>
    <message>
        <source>No ECU package (.zip) on the SD card or USB stick</source>
        <translation>SD 카드와 USB 메모리에 ECU 패키지(.zip)가 없습니다</translation>
    </message>
    <message>
        <source>Imported: %1</source>
        <translation>가져옴: %1</translation>
    </message>
    <message>
        <source>Refused: %1</source>
        <translation>거부됨: %1</translation>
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
        <translation>새로 고침</translation>
    </message>
    <message>
        <source>Copy to SD Card</source>
        <translation>SD 카드로 복사</translation>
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
        <translation>확장 모듈</translation>
    </message>
    <message>
        <source>VER : </source>
        <translation>버전 : </translation>
    </message>
    <message>
        <source>Ver : </source>
        <translation>버전 : </translation>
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
        <translation>기본
FW 업데이트</translation>
    </message>
    <message>
        <source>Visualization</source>
        <translation>시각화</translation>
    </message>
    <message>
        <source>Transfer FW</source>
        <translation>FW 전송</translation>
    </message>
    <message>
        <source>FW Version</source>
        <translation>FW 버전</translation>
    </message>
    <message>
        <source>Thermocouple</source>
        <translation>열전대</translation>
    </message>
    <message>
        <source>Analog</source>
        <translation>아날로그</translation>
    </message>
    <message>
        <source>CAN/LIN</source>
        <translation>CAN/LIN</translation>
    </message>
    <message>
        <source>Base</source>
        <translation>기본</translation>
    </message>
    <message>
        <source>Filter Check
Start</source>
        <translation>필터 검사
시작</translation>
    </message>
    <message>
        <source>Filter Check
Stop</source>
        <translation>필터 검사
정지</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>초기화</translation>
    </message>
    <message>
        <source>BSP</source>
        <translation>BSP</translation>
    </message>
    <message>
        <source>Recovery</source>
        <translation>복구</translation>
    </message>
    <message>
        <source>Factory</source>
        <translation>공장</translation>
    </message>
    <message>
        <source>MCU</source>
        <translation>MCU</translation>
    </message>
    <message>
        <source>App</source>
        <translation>앱</translation>
    </message>
    <message>
        <source>Save File
to SD</source>
        <translation>SD에
파일 저장</translation>
    </message>
    <message>
        <source>Please insert a SD Card.</source>
        <translation>SD 카드를 넣어 주세요.</translation>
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
        <translation>디버그 로그</translation>
    </message>
    <message>
        <source>bd_diag</source>
        <translation>bd_diag</translation>
    </message>
    <message>
        <source>Policy auto
update start</source>
        <translation>정책 자동
업데이트 시작</translation>
    </message>
    <message>
        <source>Import Policy file (SD)</source>
        <translation>정책 파일
가져오기 (SD)</translation>
    </message>
    <message>
        <source>모든 데이터 수집</source>
        <translation>모든 데이터 수집</translation>
    </message>
    <message>
        <source>통합 검수</source>
        <translation>통합 검수</translation>
    </message>
    <message>
        <source>CAN_RX_TX</source>
        <translation>CAN 송수신</translation>
    </message>
    <message>
        <source> Nor ID
Filter on</source>
        <translation> 표준 ID
필터 켬</translation>
    </message>
    <message>
        <source> Nor ID
Filter off</source>
        <translation> 표준 ID
필터 끔</translation>
    </message>
    <message>
        <source> Ext ID
Filter on</source>
        <translation> 확장 ID
필터 켬</translation>
    </message>
    <message>
        <source> Ext ID
Filter off</source>
        <translation> 확장 ID
필터 끔</translation>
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
        <translation>SD 카드를 넣어 주세요.</translation>
    </message>
    <message>
        <source>Policy file is not exist in a SD Card</source>
        <translation>SD 카드에 정책 파일이 없습니다</translation>
    </message>
    <message>
        <source>Policy file has been updated.</source>
        <translation>정책 파일이 업데이트되었습니다.</translation>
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
        <translation>저속 CAN</translation>
    </message>
    <message>
        <source>고속 CAN</source>
        <translation>고속 CAN</translation>
    </message>
    <message>
        <source>기타</source>
        <translation>기타</translation>
    </message>
    <message>
        <source>확장 모듈</source>
        <translation>확장 모듈</translation>
    </message>
    <message>
        <source>진단</source>
        <translation>진단</translation>
    </message>
    <message>
        <source>채널 정보</source>
        <translation>채널 정보</translation>
    </message>
    <message>
        <source>전원</source>
        <translation>전원</translation>
    </message>
    <message>
        <source>CCP/진단</source>
        <translation>CCP/진단</translation>
    </message>
    <message>
        <source>내부 메모리</source>
        <translation>내부 메모리</translation>
    </message>
    <message>
        <source>SD 카드</source>
        <translation>SD 카드</translation>
    </message>
    <message>
        <source>Collecting</source>
        <translation>수집 중</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>정지</translation>
    </message>
    <message>
        <source>
Mount SD Card</source>
        <translation>
SD 카드 마운트</translation>
    </message>
    <message>
        <source>
No SD Card</source>
        <translation>
SD 카드 없음</translation>
    </message>
    <message>
        <source>All data files are erased</source>
        <translation>모든 데이터 파일이 삭제됩니다</translation>
    </message>
    <message>
        <source>Are you sure you want to proceed?</source>
        <translation>계속 진행하시겠습니까?</translation>
    </message>
    <message>
        <source>SD Card mounted</source>
        <translation>SD 카드가 마운트되었습니다</translation>
    </message>
    <message>
        <source>SD Card mount failed</source>
        <translation>SD 카드 마운트 실패</translation>
    </message>
    <message>
        <source>SD Card unmounted</source>
        <translation>SD 카드가 해제되었습니다</translation>
    </message>
    <message>
        <source>SD Card unmount failed</source>
        <translation>SD 카드 해제 실패</translation>
    </message>
    <message>
        <source>SD card data deletion succeed</source>
        <translation>SD 카드 데이터 삭제 완료</translation>
    </message>
    <message>
        <source>SD card data deletion failed</source>
        <translation>SD 카드 데이터 삭제 실패</translation>
    </message>
    <message>
        <source>SD card format success</source>
        <translation>SD 카드 포맷 완료</translation>
    </message>
    <message>
        <source>SD card formate fails</source>
        <translation>SD 카드 포맷 실패</translation>
    </message>
    <message>
        <source>All data have been deleted.</source>
        <translation>모든 데이터가 삭제되었습니다.</translation>
    </message>
    <message>
        <source>Some data files could not be deleted.</source>
        <translation>일부 데이터 파일을 삭제하지 못했습니다.</translation>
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
        <translation>버전 정보</translation>
    </message>
    <message>
        <source>Firmware</source>
        <translation>펌웨어</translation>
    </message>
    <message>
        <source>BSP</source>
        <translation>BSP</translation>
    </message>
    <message>
        <source>MCU ver</source>
        <translation>MCU 버전</translation>
    </message>
    <message>
        <source>Factory reset Ver</source>
        <translation>공장 초기화 버전</translation>
    </message>
    <message>
        <source>Recovery mode Ver</source>
        <translation>복구 모드 버전</translation>
    </message>
    <message>
        <source>단말 정보</source>
        <translation>단말 정보</translation>
    </message>
    <message>
        <source>BASE S/N</source>
        <translation>본체 S/N</translation>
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
        <translation>정책 버전</translation>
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
        <translation>네트워크 정보</translation>
    </message>
    <message>
        <source>Server IP</source>
        <translation>서버 IP</translation>
    </message>
    <message>
        <source>Server Port</source>
        <translation>서버 포트</translation>
    </message>
    <message>
        <source>Time Server</source>
        <translation>시간 서버</translation>
    </message>
    <message>
        <source>기타 정보</source>
        <translation>기타 정보</translation>
    </message>
    <message>
        <source>Current time</source>
        <translation>현재 시간</translation>
    </message>
    <message>
        <source>Elapsed time</source>
        <translation>경과 시간</translation>
    </message>
    <message>
        <source>Protocol Ver</source>
        <translation>프로토콜 버전</translation>
    </message>
    <message>
        <source>No Version Info</source>
        <translation>버전 정보 없음</translation>
    </message>
</context>
<context>
    <name>CWPageLaunch</name>
    <message>
        <source>      확인</source>
        <translation>      확인</translation>
    </message>
    <message>
        <source>     취소</source>
        <translation>     취소</translation>
    </message>
    <message>
        <source>Untransmitted vehicle data : </source>
        <translation>미전송 차량 데이터 : </translation>
    </message>
    <message>
        <source>Are you sure you want to transfer data?</source>
        <translation>데이터를 전송하시겠습니까?</translation>
    </message>
</context>
<context>
    <name>CWPageMenu</name>
    <message>
        <source>단말기 문제발생시</source>
        <translation>단말기 문제발생시</translation>
    </message>
    <message>
        <source>콜센터 : (전용선) 1588-0000 , 02-0000-0000</source>
        <translation>콜센터 : (전용선) 1588-0000 , 02-0000-0000</translation>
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
        <translation>홈</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>상태</translation>
    </message>
    <message>
        <source>Visualization</source>
        <translation>시각화</translation>
    </message>
    <message>
        <source>Power</source>
        <translation>전원</translation>
    </message>
    <message>
        <source>Network</source>
        <translation>네트워크</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>설정</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>정보</translation>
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
        <translation>Wi-Fi 네트워크</translation>
    </message>
    <message>
        <source>   추 가</source>
        <translation>   추 가</translation>
    </message>
    <message>
        <source>상태</source>
        <translation>상태</translation>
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
        <translation>네트워크 연결 정보</translation>
    </message>
    <message>
        <source>Connecting..</source>
        <translation>연결 중..</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>연결되었습니다</translation>
    </message>
    <message>
        <source>Connect failed</source>
        <translation>연결 실패</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>연결이 끊어졌습니다</translation>
    </message>
    <message>
        <source>eth0 on failed</source>
        <translation>eth0 켜기 실패</translation>
    </message>
    <message>
        <source>Wifi on failed</source>
        <translation>Wi-Fi 켜기 실패</translation>
    </message>
    <message>
        <source>No LTE modem found.
LTE connects once a modem is attached.</source>
        <translation>LTE 모뎀이 없습니다.
모뎀을 연결하면 LTE가 연결됩니다.</translation>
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
        <translation>적 용</translation>
    </message>
    <message>
        <source>목록 갱신</source>
        <translation>목록 갱신</translation>
    </message>
    <message>
        <source>The selected item does not exist.
Please select an item.</source>
        <translation>선택된 항목이 없습니다.
항목을 선택하세요.</translation>
    </message>
    <message>
        <source>Policy file has been set 
to the selected vehicle.</source>
        <translation>선택한 차량으로 
정책 파일이 설정되었습니다.</translation>
    </message>
    <message>
        <source>Download failed</source>
        <translation>다운로드 실패</translation>
    </message>
    <message>
        <source>Downloading vehicle info</source>
        <translation>차량 정보 다운로드 중</translation>
    </message>
    <message>
        <source>Loading vehicle info</source>
        <translation>차량 정보 불러오는 중</translation>
    </message>
    <message>
        <source>Loading vehicle info list</source>
        <translation>차량 목록 불러오는 중</translation>
    </message>
    <message>
        <source>No vehicle list has been downloaded yet.
Tap &quot;%1&quot; to download it from the collection server.</source>
        <translation>아직 받은 차량 목록이 없습니다.
&quot;%1&quot;을 눌러 수집 서버에서 목록을 받으세요.</translation>
    </message>
    <message>
        <source>No vehicle matches the search keywords.</source>
        <translation>검색어에 맞는 차량이 없습니다.</translation>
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
        <translation>측정대상 : </translation>
    </message>
    <message>
        <source>측정주기 : </source>
        <translation>측정주기 : </translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation type="vanished">TextLabel</translation>
    </message>
    <message>
        <source>설정</source>
        <translation>설정</translation>
    </message>
    <message>
        <source>전력그래프</source>
        <translation>전력그래프</translation>
    </message>
    <message>
        <source>START

</source>
        <translation>시작</translation>
    </message>
    <message>
        <source>전력소모량</source>
        <translation>전력소모량</translation>
    </message>
    <message>
        <source>총 : </source>
        <translation>총 : </translation>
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
        <translation>전류 : </translation>
    </message>
    <message>
        <source>전압 : </source>
        <translation>전압 : </translation>
    </message>
    <message>
        <source>SOC : </source>
        <translation>SOC : </translation>
    </message>
    <message>
        <source>누적 총 방전량 : </source>
        <translation>누적 총 방전량 : </translation>
    </message>
    <message>
        <source>0분</source>
        <translation>0분</translation>
    </message>
    <message>
        <source>누적시간 : </source>
        <translation>누적시간 : </translation>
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
        <translation>배터리</translation>
    </message>
    <message>
        <source>발전기</source>
        <translation>발전기</translation>
    </message>
    <message>
        <source>발전량 : </source>
        <translation>발전량 : </translation>
    </message>
    <message>
        <source>발전 전압 :</source>
        <translation>발전 전압 :</translation>
    </message>
    <message>
        <source>누적 발전량 :</source>
        <translation>누적 발전량 :</translation>
    </message>
    <message>
        <source>누적 시간 :</source>
        <translation>누적 시간 :</translation>
    </message>
    <message>
        <source>NO</source>
        <translation>번호</translation>
    </message>
    <message>
        <source>부하명 (퓨즈명)</source>
        <translation>부하명 (퓨즈명)</translation>
    </message>
    <message>
        <source>소모율(A)</source>
        <translation>소모율(A)</translation>
    </message>
    <message>
        <source>점유율(%)</source>
        <translation>점유율(%)</translation>
    </message>
    <message>
        <source>평균</source>
        <translation>평균</translation>
    </message>
    <message>
        <source>소모량(Ah)</source>
        <translation>소모량(Ah)</translation>
    </message>
    <message>
        <source>실시간 (현재)</source>
        <translation>실시간 (현재)</translation>
    </message>
    <message>
        <source>누적</source>
        <translation>누적</translation>
    </message>
    <message>
        <source>저장</source>
        <translation>저장</translation>
    </message>
    <message>
        <source>취소</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>전체 부하 적용 : </source>
        <translation>전체 부하 적용 : </translation>
    </message>
    <message>
        <source>측정여부</source>
        <translation>측정여부</translation>
    </message>
    <message>
        <source>측정주기</source>
        <translation>측정주기</translation>
    </message>
    <message>
        <source>부하명(퓨즈명)</source>
        <translation>부하명(퓨즈명)</translation>
    </message>
    <message>
        <source>TYPE</source>
        <translation>TYPE</translation>
    </message>
    <message>
        <source>Policy Updating</source>
        <translation>정책 업데이트 중</translation>
    </message>
    <message>
        <source>%1시간 </source>
        <translation>%1시간 </translation>
    </message>
    <message>
        <source>%1분</source>
        <translation>%1분</translation>
    </message>
    <message>
        <source>STOP

</source>
        <translation>정지</translation>
    </message>
    <message>
        <source>%1</source>
        <translation>%1</translation>
    </message>
    <message>
        <source>개</source>
        <translation>개</translation>
    </message>
    <message>
        <source>none</source>
        <translation>없음</translation>
    </message>
    <message>
        <source> (센싱개수/총부하개수) </source>
        <translation> (센싱개수/총부하개수) </translation>
    </message>
    <message>
        <source>Power load settings file has an error
The load settings are back to their defaults</source>
        <translation>전력 부하 설정 파일에 오류가 있습니다
부하 설정이 기본값으로 돌아갔습니다</translation>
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
        <translation>시스템 종료 중입니다.</translation>
    </message>
    <message>
        <source>잠시만 기다려 주세요.</source>
        <translation>잠시만 기다려 주세요.</translation>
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
        <translation>차량 설정</translation>
    </message>
    <message>
        <source>버전 업데이트</source>
        <translation>버전 업데이트</translation>
    </message>
    <message>
        <source>언어 및 시간</source>
        <translation>언어 및 시간</translation>
    </message>
    <message>
        <source>언어 변경</source>
        <translation>언어 변경</translation>
    </message>
    <message>
        <source>시간 동기화</source>
        <translation>시간 동기화</translation>
    </message>
    <message>
        <source>종료 대기</source>
        <translation>종료 대기</translation>
    </message>
    <message>
        <source>1 분 후 종료</source>
        <translation>1 분 후 종료</translation>
    </message>
    <message>
        <source>5 분 후 종료</source>
        <translation>5 분 후 종료</translation>
    </message>
    <message>
        <source>10분 후 종료</source>
        <translation>10분 후 종료</translation>
    </message>
    <message>
        <source>20 분 후 종료</source>
        <translation>20 분 후 종료</translation>
    </message>
    <message>
        <source>30 분 후 종료</source>
        <translation>30 분 후 종료</translation>
    </message>
    <message>
        <source>항상 켜짐</source>
        <translation>항상 켜짐</translation>
    </message>
    <message>
        <source>즉시</source>
        <translation>즉시</translation>
    </message>
    <message>
        <source>화면 조명 시간</source>
        <translation>화면 조명 시간</translation>
    </message>
    <message>
        <source>1 분 후 꺼짐</source>
        <translation>1 분 후 꺼짐</translation>
    </message>
    <message>
        <source>5 분 후 꺼짐</source>
        <translation>5 분 후 꺼짐</translation>
    </message>
    <message>
        <source>10 분 후 꺼짐</source>
        <translation>10 분 후 꺼짐</translation>
    </message>
    <message>
        <source>저장소</source>
        <translation>저장소</translation>
    </message>
    <message>
        <source>서버 저장</source>
        <translation>서버 저장</translation>
    </message>
    <message>
        <source>서버 저장 + SD 카드</source>
        <translation>서버 저장 + SD 카드</translation>
    </message>
    <message>
        <source>밝기</source>
        <translation>밝기</translation>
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
        <translation>인터넷</translation>
    </message>
    <message>
        <source>Time sync settings failed
Please check the network status</source>
        <translation>시간 동기화 설정 실패
네트워크 상태를 확인하세요</translation>
    </message>
    <message>
        <source>Time sync settings failed
Please check the GPS status</source>
        <translation>시간 동기화 설정 실패
GPS 상태를 확인하세요</translation>
    </message>
    <message>
        <source>Time sync settings failed
GPS connection failed</source>
        <translation>시간 동기화 설정 실패
GPS 연결 실패</translation>
    </message>
    <message>
        <source>Time sync settings have been applied</source>
        <translation>시간 동기화 설정이 적용되었습니다</translation>
    </message>
</context>
<context>
    <name>CWPageStatus</name>
    <message>
        <source>%1 MB (%2개)</source>
        <translation>%1 MB (%2개)</translation>
    </message>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>네트워크 데이터 수집 상태</source>
        <translation>네트워크 데이터 수집 상태</translation>
    </message>
    <message>
        <source>수집채널</source>
        <translation>수집채널</translation>
    </message>
    <message>
        <source>수집용량(Byte)</source>
        <translation>수집용량(MB)</translation>
    </message>
    <message>
        <source>부하율(%)</source>
        <translation>부하율(%)</translation>
    </message>
    <message>
        <source>추가 동작</source>
        <translation>추가 동작</translation>
    </message>
    <message>
        <source>수집모드</source>
        <translation>수집모드</translation>
    </message>
    <message>
        <source>CCP/진단 데이터 수집</source>
        <translation>CCP/진단 데이터 수집</translation>
    </message>
    <message>
        <source>구분</source>
        <translation>구분</translation>
    </message>
    <message>
        <source>상태</source>
        <translation>상태</translation>
    </message>
    <message>
        <source>수집항목</source>
        <translation>수집항목</translation>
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
        <translation>진단</translation>
    </message>
    <message>
        <source>CCP/진단/
ECU리프로그램</source>
        <translation>CCP/진단/
ECU리프로그램</translation>
    </message>
    <message>
        <source>단말 상태</source>
        <translation>단말 상태</translation>
    </message>
    <message>
        <source>확장 모듈 채널 및 데이터 수집 상태</source>
        <translation>확장 모듈 채널 및 데이터 수집 상태</translation>
    </message>
    <message>
        <source>상세
정보</source>
        <translation>상세
정보</translation>
    </message>
    <message>
        <source>무선망 네트워크 전송 상태</source>
        <translation>무선망 네트워크 전송 상태</translation>
    </message>
    <message>
        <source>  데이터 수집량</source>
        <translation>  데이터 수집량</translation>
    </message>
    <message>
        <source>  네트워크 전송량</source>
        <translation>  네트워크 전송량</translation>
    </message>
    <message>
        <source>  미전송 데이터량</source>
        <translation>  미전송 데이터량</translation>
    </message>
    <message>
        <source>  수집량 (시작 후)</source>
        <translation type="vanished">  수집량 (시작 후)</translation>
    </message>
    <message>
        <source>  미전송 (저장 중)</source>
        <translation type="vanished">  미전송 (저장 중)</translation>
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
        <translation>     연결</translation>
    </message>
    <message>
        <source>    취소</source>
        <translation>    취소</translation>
    </message>
    <message>
        <source>보기</source>
        <translation>보기</translation>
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
        <translation>포트</translation>
    </message>
    <message>
        <source>    취소</source>
        <translation>    취소</translation>
    </message>
    <message>
        <source>     변경</source>
        <translation>     변경</translation>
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
        <translation>메시지 이름</translation>
    </message>
    <message>
        <source>Signal name</source>
        <translation>신호 이름</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>값</translation>
    </message>
    <message>
        <source>Unit</source>
        <translation>단위</translation>
    </message>
    <message>
        <source>Min</source>
        <translation>최소</translation>
    </message>
    <message>
        <source>Max</source>
        <translation>최대</translation>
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
        <translation>     확인</translation>
    </message>
    <message>
        <source>     취소</source>
        <translation>     취소</translation>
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
        <translation>이전 차트로 이동</translation>
    </message>
    <message>
        <source>Move to Next Chart</source>
        <translation>다음 차트로 이동</translation>
    </message>
    <message>
        <source>Show Bar</source>
        <translation>막대 보이기</translation>
    </message>
    <message>
        <source>Auto Scale On</source>
        <translation>자동 스케일 켜기</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>숨기기</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>보이기</translation>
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
        <translation>     확인</translation>
    </message>
    <message>
        <source>SD 카드 데이터 삭제</source>
        <translation>SD 카드 데이터 삭제</translation>
    </message>
    <message>
        <source>SD 카드 포멧 (FAT)</source>
        <translation>SD 카드 포맷 (FAT)</translation>
    </message>
    <message>
        <source>SD 카드 해제</source>
        <translation>SD 카드 해제</translation>
    </message>
    <message>
        <source>     취소</source>
        <translation>     취소</translation>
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
        <translation>     확인</translation>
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
        <translation>     취소</translation>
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
        <translation>즉시 종료</translation>
    </message>
    <message>
        <source>팝업 숨김</source>
        <translation>팝업 숨김</translation>
    </message>
    <message>
        <source>Are you sure you want to quit?</source>
        <translation>종료하시겠습니까?</translation>
    </message>
    <message>
        <source>Do not have a secondary battery,
 shut down the device after %1
 To continue using turn the ignition on</source>
        <translation>보조 배터리가 없어 단말기를
%1후 종료합니다.
계속 사용하려면 IGN ON 하세요.</translation>
    </message>
    <message>
        <source>Shut down the device after %1</source>
        <translation>%1후 종료합니다.</translation>
    </message>
    <message>
        <source>%1min %2sec </source>
        <translation>%1분 %2초 </translation>
    </message>
    <message>
        <source>%1sec </source>
        <translation>%1초 </translation>
    </message>
    <message>
        <source>%1min </source>
        <translation>%1분 </translation>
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
트리거</translation>
    </message>
    <message>
        <source>CCP/XCP
Stop</source>
        <translation>CCP/XCP
중지</translation>
    </message>
    <message>
        <source>Diag Stop</source>
        <translation>진단 중지</translation>
    </message>
    <message>
        <source>J1979 Stop</source>
        <translation>J1979 중지</translation>
    </message>
    <message>
        <source>CCP/XCP
Start</source>
        <translation>CCP/XCP
시작</translation>
    </message>
    <message>
        <source>Diag Start</source>
        <translation>진단 시작</translation>
    </message>
    <message>
        <source>J1979 Start</source>
        <translation>J1979 시작</translation>
    </message>
    <message>
        <source>ECU
Reprogram</source>
        <translation>ECU
리프로그램</translation>
    </message>
    <message>
        <source>CCP/XCP trigger sent</source>
        <translation>CCP/XCP 트리거를 보냈습니다</translation>
    </message>
    <message>
        <source>CCP/XCP trigger waits for the logger engine:
it is sent when the engine connects</source>
        <translation>CCP/XCP 트리거가 로거 엔진을 기다립니다:
엔진이 연결되면 보냅니다</translation>
    </message>
    <message>
        <source>CCP/XCP Start unavailable: no %1 in the application folder</source>
        <translation>CCP/XCP 시작 불가: 애플리케이션 폴더에 %1 파일이 없습니다</translation>
    </message>
    <message>
        <source>J1979 Start unavailable: no %1 in the application folder</source>
        <translation>J1979 시작 불가: 애플리케이션 폴더에 %1 파일이 없습니다</translation>
    </message>
    <message>
        <source>Diag Start unavailable: no %1 in the application folder</source>
        <translation>진단 시작 불가: 애플리케이션 폴더에 %1 파일이 없습니다</translation>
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
        <translation>메시지 ID</translation>
    </message>
    <message>
        <source>Message Name</source>
        <translation>메시지 이름</translation>
    </message>
    <message>
        <source>Collection Speed[ms]</source>
        <translation>수집 주기[ms]</translation>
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
        <translation>네</translation>
    </message>
    <message>
        <source>아니오</source>
        <translation>아니오</translation>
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
        <translation>자동 스케일</translation>
    </message>
    <message>
        <source>Scale to Fit</source>
        <translation>화면에 맞춤</translation>
    </message>
    <message>
        <source>Scale up</source>
        <translation>확대</translation>
    </message>
    <message>
        <source>Scale down</source>
        <translation>축소</translation>
    </message>
    <message>
        <source>Default Scale</source>
        <translation>기본 스케일</translation>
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
        <translation>입력란이 가득 찼습니다 (최대 %1자)</translation>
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
        <translation>경고음</translation>
    </message>
    <message>
        <source>Trigger</source>
        <translation>트리거</translation>
    </message>
    <message>
        <source>Event #00</source>
        <translation>이벤트 #00</translation>
    </message>
    <message>
        <source>Event #01</source>
        <translation>이벤트 #01</translation>
    </message>
    <message>
        <source>Event #02</source>
        <translation>이벤트 #02</translation>
    </message>
    <message>
        <source>Event #03</source>
        <translation>이벤트 #03</translation>
    </message>
    <message>
        <source>Event #04</source>
        <translation>이벤트 #04</translation>
    </message>
    <message>
        <source>Event #05</source>
        <translation>이벤트 #05</translation>
    </message>
    <message>
        <source>Event #06</source>
        <translation>이벤트 #06</translation>
    </message>
    <message>
        <source>Event #07</source>
        <translation>이벤트 #07</translation>
    </message>
    <message>
        <source>Event #08</source>
        <translation>이벤트 #08</translation>
    </message>
    <message>
        <source>Event #09</source>
        <translation>이벤트 #09</translation>
    </message>
    <message>
        <source>Event #10</source>
        <translation>이벤트 #10</translation>
    </message>
    <message>
        <source>Event #11</source>
        <translation>이벤트 #11</translation>
    </message>
    <message>
        <source>Event #12</source>
        <translation>이벤트 #12</translation>
    </message>
    <message>
        <source>Event #13</source>
        <translation>이벤트 #13</translation>
    </message>
    <message>
        <source>Event #14</source>
        <translation>이벤트 #14</translation>
    </message>
    <message>
        <source>Event #15</source>
        <translation>이벤트 #15</translation>
    </message>
    <message>
        <source>Edge</source>
        <translation>에지</translation>
    </message>
    <message>
        <source>OnTrue</source>
        <translation>참</translation>
    </message>
    <message>
        <source>OnFalse</source>
        <translation>거짓</translation>
    </message>
    <message>
        <source>OnChange</source>
        <translation>변화</translation>
    </message>
    <message>
        <source>Disable</source>
        <translation>해제</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>지속 시간</translation>
    </message>
    <message>
        <source>msec</source>
        <translation>ms</translation>
    </message>
    <message>
        <source>sec</source>
        <translation>초</translation>
    </message>
    <message>
        <source>min</source>
        <translation>분</translation>
    </message>
    <message>
        <source>You should be select OnChange for use only one signal</source>
        <translation>시그널 하나만 쓰려면 &apos;변화&apos;를 선택해야 합니다</translation>
    </message>
    <message>
        <source>Trigger info has been saved</source>
        <translation>트리거 정보가 저장되었습니다</translation>
    </message>
    <message>
        <source>Do not save because the expression is not vaild</source>
        <translation>수식이 올바르지 않아 저장하지 않습니다</translation>
    </message>
    <message>
        <source>Unsaved data will be lost.
If you want to save, press OK button.</source>
        <translation>저장하지 않은 데이터는 사라집니다.
저장하려면 확인 버튼을 누르세요.</translation>
    </message>
    <message>
        <source>Do not store the trigger info</source>
        <translation>트리거 정보를 저장하지 않습니다</translation>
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
        <translation>시간</translation>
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
        <translation>데이터</translation>
    </message>
    <message>
        <source>Sort By</source>
        <translation>정렬 기준</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>일시 정지</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>재생</translation>
    </message>
    <message>
        <source>AM</source>
        <translation>오전</translation>
    </message>
    <message>
        <source>PM</source>
        <translation>오후</translation>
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
        <translation>초</translation>
    </message>
    <message>
        <source>MIN</source>
        <translation>분</translation>
    </message>
    <message>
        <source>No.%1
Edge : %2, Duration : %3
%4</source>
        <translation>이벤트 %1
에지 : %2, 지속 시간 : %3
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
        <translation>메시지 이름</translation>
    </message>
    <message>
        <source>Signal name</source>
        <translation>신호 이름</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>값</translation>
    </message>
    <message>
        <source>Unit</source>
        <translation>단위</translation>
    </message>
    <message>
        <source>Min</source>
        <translation>최소</translation>
    </message>
    <message>
        <source>Max</source>
        <translation>최대</translation>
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
        <translation>실행</translation>
    </message>
    <message>
        <source>Add New</source>
        <translation>새로 추가</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>삭제</translation>
    </message>
    <message>
        <source>Preset</source>
        <translation>프리셋</translation>
    </message>
    <message>
        <source>Signal</source>
        <translation>시그널</translation>
    </message>
    <message>
        <source>loading preset list</source>
        <translation>프리셋 목록을 불러오는 중</translation>
    </message>
    <message>
        <source>최대 20개 까지 가능합니다.</source>
        <translation>최대 20개 까지 가능합니다.</translation>
    </message>
    <message>
        <source>최대 10개 까지 가능합니다.</source>
        <translation>최대 10개 까지 가능합니다.</translation>
    </message>
    <message>
        <source>더이성 시그널을 추가 할 수 없습니다.</source>
        <translation>더 이상 시그널을 추가할 수 없습니다.</translation>
    </message>
    <message>
        <source>사용할 수 없는 시그널이</source>
        <translation>사용할 수 없는 시그널이</translation>
    </message>
    <message>
        <source>포함되어 있습니다.</source>
        <translation>포함되어 있습니다.</translation>
    </message>
    <message>
        <source>사용할 수 없는 시그널입니다.</source>
        <translation>사용할 수 없는 시그널입니다.</translation>
    </message>
    <message>
        <source>시그널 정보가 없습니다.</source>
        <translation>시그널 정보가 없습니다.</translation>
    </message>
    <message>
        <source>시그널을 추가해 주세요.</source>
        <translation>시그널을 추가해 주세요.</translation>
    </message>
    <message>
        <source>Event #%1</source>
        <translation>이벤트 #%1</translation>
    </message>
    <message>
        <source>The signals of %1 changed,
so its alarms were removed: %2</source>
        <translation>%1의 시그널이 바뀌어
알람을 삭제했습니다: %2</translation>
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
        <translation>삭 제</translation>
    </message>
</context>
<context>
    <name>DataManager</name>
    <message>
        <source>PresetLayout file has an error
PresetLayout file has been removed</source>
        <translation>프리셋 레이아웃 파일에 오류가 있습니다
프리셋 레이아웃 파일을 삭제했습니다</translation>
    </message>
    <message>
        <source>PwrPresetLayout file has an error
PwrPresetLayout file has been removed</source>
        <translation>전력 프리셋 레이아웃 파일에 오류가 있습니다
전력 프리셋 레이아웃 파일을 삭제했습니다</translation>
    </message>
    <message>
        <source>Trigger info file has an error
Trigger info file has been removed</source>
        <translation>트리거 정보 파일에 오류가 있습니다
트리거 정보 파일을 삭제했습니다</translation>
    </message>
    <message>
        <source>%1 has an error.
It could not be set aside and is left as it is.</source>
        <translation type="vanished">%1 파일에 오류가 있습니다.
따로 옮길 수 없어 그대로 두었습니다.</translation>
    </message>
    <message>
        <source>The damaged %1 is kept beside it as %2</source>
        <translation type="vanished">손상된 %1 파일은 같은 폴더에 %2(으)로 보관했습니다</translation>
    </message>
    <message>
        <source>%1 could not be set aside and is left as it is;
changes are not saved to it</source>
        <translation>%1 파일을 따로 옮길 수 없어 그대로 두었습니다.
변경 내용은 이 파일에 저장되지 않습니다</translation>
    </message>
    <message>
        <source>Its contents were saved as %1</source>
        <translation>파일 내용은 %1(으)로 보관했습니다</translation>
    </message>
    <message>
        <source>The change was not saved:
%1 is damaged or cannot be written</source>
        <translation>변경 내용을 저장하지 못했습니다:
%1 파일이 손상되었거나 쓸 수 없습니다</translation>
    </message>
</context>
<context>
    <name>EcuReprogramManager</name>
    <message>
        <source>No ECU reprogram data</source>
        <translation>ECU 리프로그래밍 데이터가 없습니다</translation>
    </message>
    <message>
        <source>Server error : </source>
        <translation>서버 오류 : </translation>
    </message>
    <message>
        <source>ECU Data removed from server
ECU File ID : </source>
        <translation>서버에서 ECU 데이터가 삭제되었습니다
ECU 파일 ID : </translation>
    </message>
    <message>
        <source>ECU Data download finished
ECU File ID : </source>
        <translation>ECU 데이터 다운로드 완료
ECU 파일 ID : </translation>
    </message>
    <message>
        <source>ECU Data in use, download refused
ECU File ID : </source>
        <translation>ECU 데이터 사용 중, 다운로드 거부
ECU 파일 ID : </translation>
    </message>
    <message>
        <source>PC Reprogramming data
ECU File ID : </source>
        <translation>PC 리프로그래밍 데이터
ECU 파일 ID : </translation>
    </message>
    <message>
        <source>No free ECU package number left</source>
        <translation type="vanished">사용 가능한 ECU 패키지 번호가 없습니다</translation>
    </message>
    <message>
        <source>it has no %1 at its top level</source>
        <translation>최상위에 %1 파일이 없습니다</translation>
    </message>
    <message>
        <source>its %1 cannot be read</source>
        <translation>%1 파일을 읽을 수 없습니다</translation>
    </message>
    <message>
        <source>it could not be stored</source>
        <translation>저장할 수 없습니다</translation>
    </message>
    <message>
        <source>ECU Data download failed: %1
ECU File ID : </source>
        <translation>ECU 데이터 다운로드 실패: %1
ECU 파일 ID : </translation>
    </message>
    <message>
        <source>ECU package %1 refused:
%2</source>
        <translation type="vanished">ECU 패키지 %1 거부됨:
%2</translation>
    </message>
    <message>
        <source>no free ECU package number is left</source>
        <translation>남은 ECU 패키지 번호가 없습니다</translation>
    </message>
    <message>
        <source>a file name in it leads out of its folder</source>
        <translation>폴더 밖을 가리키는 파일 이름이 있습니다</translation>
    </message>
    <message>
        <source>it holds a link or a special file</source>
        <translation>링크나 특수 파일이 들어 있습니다</translation>
    </message>
    <message>
        <source>it is too large when unpacked</source>
        <translation>압축을 풀면 허용 크기를 넘습니다</translation>
    </message>
    <message>
        <source>it holds too many files</source>
        <translation>파일이 너무 많습니다</translation>
    </message>
    <message>
        <source>it is not a zip archive</source>
        <translation>zip 압축 파일이 아닙니다</translation>
    </message>
    <message>
        <source>it is not a tar archive</source>
        <translation>tar 압축 파일이 아닙니다</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>일반 파일이 아닙니다</translation>
    </message>
    <message>
        <source>it holds a file name twice</source>
        <translation>같은 파일 이름이 두 번 들어 있습니다</translation>
    </message>
    <message>
        <source>it holds an encrypted file</source>
        <translation>암호화된 파일이 들어 있습니다</translation>
    </message>
    <message>
        <source>the archive is damaged</source>
        <translation>압축 파일이 손상되었습니다</translation>
    </message>
    <message>
        <source>the archive is empty</source>
        <translation>압축 파일이 비어 있습니다</translation>
    </message>
    <message>
        <source>it could not be unpacked on this device</source>
        <translation>이 장치에서 압축을 풀 수 없습니다</translation>
    </message>
</context>
<context>
    <name>LoopbackPort</name>
    <message>
        <source>command link</source>
        <translation>명령 링크</translation>
    </message>
    <message>
        <source>Port %1 of the %2 is taken by another program; using port %3</source>
        <translation>다른 프로그램이 %2의 포트 %1을(를) 사용 중이므로 포트 %3을(를) 사용합니다</translation>
    </message>
    <message>
        <source>live-data link</source>
        <translation>실시간 데이터 링크</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>The following ORVA will be updated at boot time
Do not turn off until the update is complete the power ORVA</source>
        <translation>다음 부팅 시 ORVA가 업데이트됩니다
업데이트가 끝날 때까지 ORVA의 전원을 끄지 마십시오</translation>
    </message>
    <message>
        <source>Battery remaing 15%.
 There is a risk of discharge
 of the secondary battery.</source>
        <translation>배터리가 15% 남았습니다.
보조 배터리의 방전 위험이 있습니다.</translation>
    </message>
    <message>
        <source>Battery remaing 5%.
 There is a risk of discharge
 of the secondary battery,
 it shuts down the system.</source>
        <translation>배터리가 5% 남았습니다.
보조 배터리의 방전 위험이 있어
시스템을 종료합니다.</translation>
    </message>
    <message>
        <source>The internal memory
 is being used by more than 90%.</source>
        <translation>내장 메모리를
90% 이상 사용중입니다.</translation>
    </message>
    <message>
        <source>The SD Card
 is being used by more than 90%.</source>
        <translation>SDCard 메모리를
90% 이상 사용중입니다.</translation>
    </message>
    <message>
        <source>calibration file has been removed</source>
        <translation>보정 파일을 삭제했습니다</translation>
    </message>
    <message>
        <source>Policy file updated</source>
        <translation>정책 파일을 업데이트했습니다</translation>
    </message>
    <message>
        <source>ERROR : Failed to update policy file</source>
        <translation>오류 : 정책 파일을 업데이트하지 못했습니다</translation>
    </message>
    <message>
        <source>NO SD Card
Can not save data</source>
        <translation>SD 카드가 없습니다
데이터를 저장할 수 없습니다</translation>
    </message>
    <message>
        <source>The folder %1 cannot be created</source>
        <translation>%1 폴더를 만들 수 없습니다</translation>
    </message>
    <message>
        <source>The file cannot be written</source>
        <translation>파일을 쓸 수 없습니다</translation>
    </message>
    <message>
        <source>Screen saved as %1</source>
        <translation>화면 저장: %1</translation>
    </message>
    <message>
        <source>Screen not saved: %1</source>
        <translation>화면을 저장하지 못했습니다: %1</translation>
    </message>
    <message>
        <source>The settings file was damaged: %1 unreadable line(s) dropped,
those settings are back to their defaults (copy: %2)</source>
        <translation type="vanished">설정 파일이 손상되었습니다: 읽을 수 없는 %1줄을 버리고
해당 설정을 기본값으로 되돌렸습니다 (사본: %2)</translation>
    </message>
    <message>
        <source>Settings file was empty
All settings are back to their defaults:
choose the vehicle and the settings again</source>
        <translation>설정 파일이 비어 있었습니다
모든 설정이 기본값으로 돌아갔습니다:
차량과 설정을 다시 선택하세요</translation>
    </message>
    <message>
        <source>Settings file was empty
The vehicle %1 was taken from the policy file,
the other settings are back to their defaults</source>
        <translation>설정 파일이 비어 있었습니다
차량 %1 정보는 정책 파일에서 가져왔고,
나머지 설정은 기본값으로 돌아갔습니다</translation>
    </message>
    <message>
        <source>The vehicle %1 was taken from the policy file</source>
        <translation>차량 %1 정보는 정책 파일에서 가져왔습니다</translation>
    </message>
    <message numerus="yes">
        <source>The settings file was damaged: %n unreadable line(s) dropped,
those settings are back to their defaults (copy: %1)</source>
        <translation>
            <numerusform>설정 파일이 손상되었습니다: 읽을 수 없는 %n줄을 버리고
해당 설정을 기본값으로 되돌렸습니다 (사본: %1)</numerusform>
        </translation>
    </message>
    <message>
        <source>Settings file was incomplete</source>
        <translation>설정 파일이 완전하지 않았습니다</translation>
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
        <translation>펌웨어 업데이트 정보.

</translation>
    </message>
    <message>
        <source>preparing update.</source>
        <translation>업데이트 준비 중.</translation>
    </message>
    <message>
        <source>preparing OTA update.</source>
        <translation>OTA 업데이트 준비 중.</translation>
    </message>
    <message>
        <source>update is failed.</source>
        <translation>업데이트에 실패했습니다.</translation>
    </message>
    <message>
        <source>update is failed.
please reboot.</source>
        <translation>업데이트에 실패했습니다.
재부팅해 주세요.</translation>
    </message>
    <message>
        <source>update is complete.
please reboot.</source>
        <translation>업데이트가 완료되었습니다.
재부팅해 주세요.</translation>
    </message>
    <message>
        <source>Recovery Mode img update is in progress</source>
        <translation>복구 모드 이미지 업데이트 중</translation>
    </message>
    <message>
        <source>Factory Reset img update is in progress</source>
        <translation>공장 초기화 이미지 업데이트 중</translation>
    </message>
    <message>
        <source>App Reset img update is in progress</source>
        <translation>앱 이미지 업데이트 중</translation>
    </message>
    <message>
        <source>Mcu Reset img update is in progress</source>
        <translation>MCU 이미지 업데이트 중</translation>
    </message>
    <message>
        <source>Bsp Reset img update is in progress</source>
        <translation>BSP 이미지 업데이트 중</translation>
    </message>
    <message>
        <source>Extension(Analog) Reset img update is in progress</source>
        <translation>확장(아날로그) 이미지 업데이트 중</translation>
    </message>
    <message>
        <source>Extension(Thermocouple) Reset img update is in progress</source>
        <translation>확장(열전대) 이미지 업데이트 중</translation>
    </message>
    <message>
        <source>Analog Reset img update is in progress</source>
        <translation>아날로그 이미지 업데이트 중</translation>
    </message>
    <message>
        <source>Thermocouple Reset img update is in progress</source>
        <translation>열전대 이미지 업데이트 중</translation>
    </message>
</context>
</TS>
