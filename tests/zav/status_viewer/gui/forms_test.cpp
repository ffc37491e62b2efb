// The generated forms: object names, geometry, texts and fonts of every popup
// and overlay, and retranslation into English.

#include "gui/popup/cwexitpopup.h"
#include "gui/popup/cwipinputpopup.h"
#include "gui/popup/cwloadingpopup.h"
#include "gui/popup/cwmsgpopup.h"
#include "gui/popup/cwpageloading.h"
#include "gui/popup/cwpagepoweroffani.h"
#include "gui/network/cwpasspopup.h"
#include "gui/popup/cwportinputpopup.h"
#include "gui/popup/cwqpopup.h"
#include "gui/popup/cwshutdownafterignitionoff.h"
#include "gui/popup/cwupdatepopup.h"
#include "gui/images/widgets/widgetresources.h"
#include "widget_test_util.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTranslator>

#include <functional>
#include <memory>

namespace {

// One expected child of a form: the objectName used to look it up, its geometry relative to its
// own parent, and the text a label or button must show. A null text skips the text check, while ""
// requires the shown text to be empty.
struct Part {
    const char* name;
    QRect geometry;
    const char* text;  // nullptr: not checked
};

// One popup to check: the objectName its top widget must carry, a factory that builds it under a
// given parent, the top widget's size, and the children to look up inside it.
struct Form {
    const char* popup;
    // Returns a raw pointer that the tests take over with a unique_ptr, so each popup is destroyed
    // at the end of its own loop pass and forms never pile up under the host.
    std::function<QWidget*(QWidget*)> make;
    QSize size;
    std::vector<Part> parts;
};

// Reads the shown text of a QLabel or any QAbstractButton. Every other widget, such as a line
// edit, frame or animation widget, gives an empty QString, so a Part naming one of them can only
// be compared against "".
QString textOf(QWidget* w)
{
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return button->text();
    return QString();
}

// The table is a function-local static, built on the first call and shared by both tests that walk
// it. The lambdas capture nothing and build a new popup on every call.
const std::vector<Form>& forms()
{
    // Each geometry is {x, y, width, height} relative to the widget's parent. For example,
    // panMsgPopup starts at (297, 149) and is 430x261 inside the 1024x560 form. Leading spaces in
    // button texts such as "     확인" belong to the expected text and must match exactly. Sizes
    // differ between forms: CWShutdownAfterIgnitionOff is 1013x543, and the two full-screen pages
    // are 1024x600.
    static const std::vector<Form> kForms = {
        {"CWMsgPopup",
         [](QWidget* p) { return new CWMsgPopup(p); },
         {1024, 560},
         {{"panMsgPopup", {297, 149, 430, 261}, nullptr},
          {"labMsg", {19, 0, 391, 261}, ""},
          {"btnOk", {160, 190, 100, 40}, "     확인"}}},
        {"CWQPopup",
         [](QWidget* p) { return new CWQPopup(p); },
         {1024, 560},
         {{"panPopup", {278, 186, 469, 188}, nullptr},
          {"btnYes", {122, 115, 100, 40}, "     확인"},
          {"btnNo", {232, 115, 100, 40}, "     취소"},
          {"labMessage", {0, 28, 469, 87}, ""}}},
        {"CWUpdatePopup",
         [](QWidget* p) { return new CWUpdatePopup(p); },
         {1024, 560},
         {{"panUpdate", {297, 149, 430, 261}, nullptr},
          {"btnYes", {80, 190, 100, 40}, "네"},
          {"btnNo", {250, 190, 100, 40}, "아니오"},
          {"labMessage", {20, 30, 430, 161}, ""}}},
        {"CWExitPopup",
         [](QWidget* p) { return new CWExitPopup(p); },
         {1024, 560},
         {{"widget", {297, 149, 430, 261}, nullptr},
          {"btnOk", {109, 181, 100, 40}, "   예"},
          {"btnCancle", {219, 180, 100, 40}, "     취소"},
          {"labText", {5, 60, 421, 71}, "시스템을 종료 하시겠습니까?"}}},
        {"CWShutdownAfterIgnitionOff",
         [](QWidget* p) { return new CWShutdownAfterIgnitionOff(p); },
         {1013, 543},
         {{"widget", {297, 149, 430, 261}, nullptr},
          {"btnOk", {109, 181, 100, 40}, "즉시 종료"},
          {"btnCancle", {219, 180, 100, 40}, "팝업 숨김"},
          {"labText", {5, 30, 421, 121}, ""}}},
        {"CWLoadingPopup",
         [](QWidget* p) { return new CWLoadingPopup(p); },
         {1024, 560},
         {{"panLoadingPopup", {297, 149, 430, 261}, nullptr},
          {"labMsg", {19, 33, 391, 91}, ""},
          {"loadingAni", {170, 122, 90, 90}, nullptr}}},
        {"CWIpInputPopup",
         [](QWidget* p) { return new CWIpInputPopup(p); },
         {1024, 560},
         {{"panIpPopup", {297, 125, 430, 261}, nullptr},
          {"labName", {0, 32, 430, 40}, "IP"},
          {"edtIP_1", {29, 86, 80, 47}, nullptr},
          {"labDot1", {109, 90, 21, 40}, "."},
          {"edtIP_2", {129, 86, 80, 47}, nullptr},
          {"labDot1_2", {209, 90, 21, 40}, "."},
          {"edtIP_3", {229, 86, 80, 47}, nullptr},
          {"labDot1_3", {309, 90, 21, 40}, "."},
          {"edtIP_4", {329, 86, 80, 47}, nullptr},
          {"btnCancel", {219, 180, 100, 40}, "    취소"},
          {"btnAccept", {109, 180, 100, 40}, "     변경"}}},
        {"CWPortInputPopup",
         [](QWidget* p) { return new CWPortInputPopup(p); },
         {1024, 560},
         {{"panIpPopup", {297, 125, 430, 261}, nullptr},
          {"labName", {0, 32, 430, 40}, "Port"},
          {"edtPort", {90, 86, 241, 47}, nullptr},
          {"btnCancel", {219, 180, 100, 40}, "    취소"},
          {"btnAccept", {109, 180, 100, 40}, "     변경"}}},
        {"CWPassPopup",
         [](QWidget* p) { return new CWPassPopup(p); },
         {1024, 560},
         {{"panPassNet", {297, 149, 430, 261}, nullptr},
          {"labName", {0, 32, 430, 40}, ""},
          {"frmEdit", {93, 86, 245, 47}, nullptr},
          {"editPassword", {38, 0, 206, 47}, nullptr},
          {"btnConnect", {109, 180, 100, 40}, "     연결"},
          {"btnCancel", {219, 180, 100, 40}, "    취소"}}},
        {"cwPageLoading",
         [](QWidget* p) { return new cwPageLoading(p); },
         {1024, 600},
         {{"widget", {0, 0, 1024, 600}, nullptr},
          {"LoadingAni", {467, 200, 180, 180}, nullptr},
          {"labMsg", {300, 340, 441, 91}, ""}}},
        {"CWPagePowerOffAni",
         [](QWidget* p) { return new CWPagePowerOffAni(p); },
         {1024, 600},
         {{"widget", {0, 0, 1024, 600}, nullptr},
          {"PwrOffTextLabel_1", {420, 390, 300, 40}, "시스템 종료 중입니다."},
          {"PwrOffTextLabel_2", {420, 430, 300, 40}, "잠시만 기다려 주세요."},
          {"PwrOffAni", {318, 385, 90, 90}, nullptr}}},
    };
    return kForms;
}

TEST(Forms, ObjectsGeometryAndTexts)
{
    widgettest::Host host;
    for (const Form& form : forms()) {
        // Every form is built under the same host. The top widget is checked first, then each
        // listed part.
        std::unique_ptr<QWidget> popup(form.make(&host));
        EXPECT_EQ(popup->objectName(), QLatin1String(form.popup));
        EXPECT_EQ(popup->size(), form.size) << form.popup;
        EXPECT_EQ(popup->pos(), QPoint(0, 0)) << form.popup;
        EXPECT_EQ(popup->windowTitle(), QStringLiteral("Form")) << form.popup;
        // A widget with a parent is not a window unless its flags make it one. This check
        // therefore fails if a form sets window flags.
        EXPECT_FALSE(popup->isWindow()) << form.popup;
        for (const Part& part : form.parts) {
            // findChild searches recursively, so a Part may name a grandchild. If a name repeats,
            // the first match in Qt's search order is the one checked.
            auto* child = popup->findChild<QWidget*>(QLatin1String(part.name));
            // ASSERT ends the whole test here, skipping the remaining forms, because the lines
            // below would dereference a null child.
            ASSERT_NE(child, nullptr) << form.popup << "." << part.name;
            EXPECT_EQ(child->geometry(), part.geometry) << form.popup << "." << part.name;
            if (part.text) {
                // fromUtf8 is used because the expected literals hold UTF-8 Korean text.
                EXPECT_EQ(textOf(child), QString::fromUtf8(part.text)) << form.popup << "." << part.name;
            }
        }
    }
}

// WA_NoMousePropagation set to true keeps mouse events the popup does not handle from reaching the
// widget behind it. Nine popups are listed; the two full-screen pages are not checked.
TEST(Forms, MousePropagationAsEachPopupNeeds)
{
    widgettest::Host host;
    const std::pair<const char*, bool> expected[] = {
        {"CWMsgPopup", true},
        {"CWQPopup", true},
        {"CWUpdatePopup", false},
        {"CWExitPopup", true},
        {"CWShutdownAfterIgnitionOff", true},
        {"CWLoadingPopup", false},
        {"CWIpInputPopup", false},
        {"CWPortInputPopup", false},
        {"CWPassPopup", true},
    };
    // For each expected entry, the inner loop finds the Form with that name. A name missing from
    // forms() would check nothing and still pass.
    for (const auto& [name, noPropagation] : expected) {
        for (const Form& form : forms()) {
            if (QLatin1String(form.popup) != QLatin1String(name))
                continue;
            std::unique_ptr<QWidget> popup(form.make(&host));
            EXPECT_EQ(popup->testAttribute(Qt::WA_NoMousePropagation), noPropagation) << name;
        }
    }
}

// Fonts of a few representative widgets, read through findChild from popups built directly on the
// stack.
TEST(Forms, FontsOfLabelsButtonsAndFields)
{
    widgettest::Host host;
    CWIpInputPopup ip(&host);
    const QFont field = ip.findChild<QWidget*>(QStringLiteral("edtIP_1"))->font();
    EXPECT_EQ(field.family(), QStringLiteral("나눔고딕 ExtraBold"));
    EXPECT_EQ(field.pointSize(), 14);
    // On Qt 5's integer weight scale, 75 is QFont::Bold and 50 (checked below) is QFont::Normal.
    EXPECT_EQ(field.weight(), 75);
    const QFont name = ip.findChild<QWidget*>(QStringLiteral("labName"))->font();
    EXPECT_EQ(name.family(), QStringLiteral("Tellis M"));
    EXPECT_EQ(name.pointSize(), 18);
    CWQPopup question(&host);
    EXPECT_EQ(question.findChild<QWidget*>(QStringLiteral("labMessage"))->font().pointSize(), 12);
    EXPECT_EQ(question.findChild<QWidget*>(QStringLiteral("labMessage"))->font().weight(), 50);
    CWPagePowerOffAni animation(&host);
    EXPECT_EQ(animation.findChild<QWidget*>(QStringLiteral("PwrOffTextLabel_1"))->font().family(),
              QStringLiteral("Tellis B"));
    EXPECT_EQ(animation.findChild<QWidget*>(QStringLiteral("PwrOffTextLabel_1"))->font().pointSize(), 24);
}

TEST(Forms, RetranslateIntoEnglishAndBack)
{
    // Called before any catalogue is loaded from translationResource below.
    zav::gui::initWidgetResources();
    widgettest::statusBlock()->powerInputs = 0xFFFF;  // inputs unknown: the countdown stays hidden
    widgettest::Host host;
    CWExitPopup exitPopup(&host);
    CWShutdownAfterIgnitionOff countdown(&host);
    // Both pointers are fetched once, before any retranslation. The test therefore requires
    // retranslate() to update these same widgets, not replace them.
    auto* text = exitPopup.findChild<QLabel*>(QStringLiteral("labText"));
    auto* now = countdown.findChild<QAbstractButton*>(QStringLiteral("btnOk"));

    QTranslator english;
    // As the expectations below show, index 1 gives the English catalogue and index 0 the Korean
    // one.
    ASSERT_TRUE(english.load(zav::gui::translationResource(1)));
    // Installing a translator only affects tr() calls made afterwards. That is why each popup's
    // retranslate() is called next.
    QCoreApplication::installTranslator(&english);
    exitPopup.retranslate();
    countdown.retranslate();
    EXPECT_EQ(text->text(), QStringLiteral("Do you want to shut down the system?"));
    EXPECT_EQ(now->text(), QStringLiteral("Shut down"));
    // A static call, so no instance state is involved. 61 s splits into 1 min and 1 s, and the
    // result ends with a trailing space.
    EXPECT_EQ(CWShutdownAfterIgnitionOff::remainingText(61), QStringLiteral("1 min 1 s "));
    // Removed before Korean is installed, so the English catalogue cannot answer for any string.
    QCoreApplication::removeTranslator(&english);

    QTranslator korean;
    ASSERT_TRUE(korean.load(zav::gui::translationResource(0)));
    QCoreApplication::installTranslator(&korean);
    exitPopup.retranslate();
    // The countdown is not retranslated here. setShutdownTime(0) alone redraws its label through
    // the Korean catalogue now installed.
    countdown.setShutdownTime(0);
    EXPECT_EQ(text->text(), QStringLiteral("시스템을 종료 하시겠습니까?"));
    EXPECT_EQ(countdown.findChild<QLabel*>(QStringLiteral("labText"))->text(), QStringLiteral("1분 후 종료합니다."));
    // 125 s splits into 2 and 5, with the same trailing space as the English form.
    EXPECT_EQ(CWShutdownAfterIgnitionOff::remainingText(125), QStringLiteral("2분 5초 "));
    QCoreApplication::removeTranslator(&korean);
}

}  // namespace
