<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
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
        <translation>    취소</translation>
    </message>
    <message>
        <source>     변경</source>
        <translation>     변경</translation>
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
    <name>CWRecognizeTouchGesture</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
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
    <name>CWVirtualKeyboard</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
</context>
<context>
    <name>cwPageLoading</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
</context>
</TS>
