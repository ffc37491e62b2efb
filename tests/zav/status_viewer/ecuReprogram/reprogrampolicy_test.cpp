// The package descriptor reader: layouts (one element per line and compact),
// the element rules, and refused descriptors that leave the records alone.
#include "ecuReprogram/reprogrampolicy.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

// The menus appear with IDs 3 then 1; AreaNumber marks the first and FunctionNumber the second,
// and AutoStart values are hexadecimal.
const char kOnePerLine[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<ReprogramPolicy>
  <Name>BCM update</Name>
  <Version>1.2.3</Version>
  <Date>2026-11-30</Date>
  <Protocol>UDS</Protocol>
  <CanChannel>2</CanChannel>
  <Menu>
    <ID>3</ID>
    <Name>Flash area</Name>
    <AreaNumber>1</AreaNumber>
    <AutoStart>2</AutoStart>
  </Menu>
  <Menu>
    <ID>1</ID>
    <Name>Reset</Name>
    <FunctionNumber>7</FunctionNumber>
    <AutoStart>1A</AutoStart>
  </Menu>
</ReprogramPolicy>
)";

TEST(ReprogramPolicy, OnePerLineAndCompactReadTheSame)
{
    QByteArray compact = kOnePerLine;
    // Dropping newlines and two-blank indents yields the compact form; no value holds either, so
    // the values read must not change.
    compact.replace("\n", "").replace("  ", "");
    for (const QByteArray& text : {QByteArray(kOnePerLine), compact}) {
        ReprogInfo info;
        QString error;
        // parseText puts the package fields through the first pointer and the menus through the
        // second; here both land in the same record.
        ASSERT_TRUE(ReprogramPolicy::parseText(text, &info, &info.menus, &error)) << error.toStdString();
        EXPECT_EQ(info.name, QStringLiteral("BCM update"));
        EXPECT_EQ(info.version, QStringLiteral("1.2.3"));
        EXPECT_EQ(info.date, QStringLiteral("2026-11-30"));
        EXPECT_EQ(info.protocol, QStringLiteral("UDS"));
        EXPECT_EQ(info.canChannel, QStringLiteral("2"));
        // Menus are keyed by ID, so the keys come out ascending whatever their order in the
        // document.
        ASSERT_EQ(info.menus.keys(), (QList<int>{1, 3}));
        EXPECT_EQ(info.menus[3].name, QStringLiteral("Flash area"));
        EXPECT_EQ(info.menus[3].kind, REPROG_MENU_AREA);
        EXPECT_EQ(info.menus[3].autoStart, 2);
        EXPECT_EQ(info.menus[1].name, QStringLiteral("Reset"));
        EXPECT_EQ(info.menus[1].kind, REPROG_MENU_FUNCTION);
        EXPECT_EQ(info.menus[1].autoStart, 0x1A);
    }
}

// Repeated elements resolve to the later one, and elements are found at any depth below the root.
// Only a value's own text counts (a<b>x</b>c reads ac), entities and CDATA are expanded, and
// blanks around IDs and AutoStart are ignored.
TEST(ReprogramPolicy, ElementRules)
{
    struct Case {
        const char* name;
        const char* xml;
        const char* packageName;
        QList<int> menuIds;
        int firstKind;
        int firstAutoStart;
        const char* firstName;
    };
    // A menu with no ID is stored under kReprogMenuWithoutId, and a non-numeric ID or AutoStart
    // reads as 0. A menu with no kind element has kind 0, and a second menu with the same ID
    // replaces the first.
    const Case kCases[] = {
        {"later element wins", "<r><Name>a</Name><Name>b</Name></r>", "b", {}, 0, 0, ""},
        {"menu without ID", "<r><Menu><Name>m</Name></Menu></r>", "", {kReprogMenuWithoutId}, 0, 0, "m"},
        {"ID not a number", "<r><Menu><ID>x</ID></Menu></r>", "", {0}, 0, 0, ""},
        {"AutoStart not a number", "<r><Menu><ID>1</ID><AutoStart>zz</AutoStart></Menu></r>", "", {1}, 0, 0, ""},
        {"later kind decides", "<r><Menu><ID>1</ID><FunctionNumber/><AreaNumber/></Menu></r>", "", {1}, 1, 0, ""},
        {"same ID: later menu",
         "<r><Menu><ID>4</ID><Name>a</Name></Menu><Menu><ID>4</ID><Name>b</Name></Menu></r>",
         "",
         {4},
         0,
         0,
         "b"},
        {"looked into other elements", "<r><Info><Name>deep</Name></Info></r>", "deep", {}, 0, 0, ""},
        {"value without child text", "<r><Name>a<b>x</b>c</Name></r>", "ac", {}, 0, 0, ""},
        {"menu name is not the package's", "<r><Menu><ID>2</ID><Name>m</Name></Menu></r>", "", {2}, 0, 0, "m"},
        {"entities and CDATA", "<r><Name>a&amp;b<![CDATA[<c>]]></Name></r>", "a&b<c>", {}, 0, 0, ""},
        {"ID with blanks", "<r><Menu><ID> 12 </ID></Menu></r>", "", {12}, 0, 0, ""},
        {"largest AutoStart",
         "<r><Menu><ID>1</ID><AutoStart> 7fffffff </AutoStart></Menu></r>",
         "",
         {1},
         0,
         0x7FFFFFFF,
         ""},
        {"empty AutoStart", "<r><Menu><ID>1</ID><AutoStart/></Menu></r>", "", {1}, 0, 0, ""},
    };
    for (const Case& c : kCases) {
        ReprogInfo info;
        QString error;
        ASSERT_TRUE(ReprogramPolicy::parseText(c.xml, &info, &info.menus, &error)) << c.name << error.toStdString();
        EXPECT_EQ(info.name, QString::fromUtf8(c.packageName)) << c.name;
        EXPECT_EQ(info.menus.keys(), c.menuIds) << c.name;
        if (!c.menuIds.isEmpty()) {
            // QMap's first entry is the menu with the smallest ID; each case has at most one menu.
            const ReprogMenuItem first = info.menus.first();
            EXPECT_EQ(first.kind, c.firstKind) << c.name;
            EXPECT_EQ(first.autoStart, c.firstAutoStart) << c.name;
            EXPECT_EQ(first.name, QString::fromUtf8(c.firstName)) << c.name;
        }
    }
}

// A refused descriptor must set an error and leave both the record and the menu map exactly as
// they were.
TEST(ReprogramPolicy, RefusedDescriptorsChangeNothing)
{
    // kMaxDepth + 1 nested openings go one level past the allowed depth.
    QByteArray deep;
    for (int i = 0; i < ReprogramPolicy::kMaxDepth + 1; ++i)
        deep += "<a>";
    // Besides malformed XML, the parser refuses a DOCTYPE declaring an entity, an undefined entity
    // and a second root. It also refuses AutoStart values with a sign, a 0x prefix, or above
    // 7FFFFFFF.
    const QByteArray kRefused[] = {
        "",
        "not xml at all",
        "<r><Name>cut",
        "<r><Menu><ID>1</ID></Menu>",  // no end of the root
        "<r><Name>a</Nam></r>",
        "<!DOCTYPE r [<!ENTITY e \"x\">]><r><Name>&e;</Name></r>",
        "<r><Name>&undefined;</Name></r>",
        deep,
        "<r/><r/>",
        // AutoStart codes with a sign, a prefix or beyond the field.
        "<p><Menu><ID>1</ID><Name>x</Name><AutoStart>-1</AutoStart></Menu></p>",
        "<p><Menu><ID>1</ID><AutoStart>+2</AutoStart></Menu></p>",
        "<p><Menu><ID>1</ID><AutoStart>0x2</AutoStart></Menu></p>",
        "<p><Menu><ID>1</ID><AutoStart>80000000</AutoStart></Menu></p>",
        "<p><Menu><ID>1</ID><AutoStart>FFFFFFFFFFFFFFFF1</AutoStart></Menu></p>",
    };
    for (const QByteArray& xml : kRefused) {
        ReprogInfo info;
        info.name = QStringLiteral("kept");
        // The kept name and menu 9 stand for results of an earlier parse that a refusal must not
        // touch.
        info.menus.insert(9, ReprogMenuItem{QStringLiteral("kept menu"), REPROG_MENU_AREA, 0});
        QString error;
        EXPECT_FALSE(ReprogramPolicy::parseText(xml, &info, &info.menus, &error)) << xml.toStdString();
        EXPECT_FALSE(error.isEmpty()) << xml.toStdString();
        EXPECT_EQ(info.name, QStringLiteral("kept"));
        EXPECT_EQ(info.menus.keys(), QList<int>{9});
    }
}

// A missing file fails and leaves a message in lastError; the same reader object then goes on to
// parse a good file.
TEST(ReprogramPolicy, FileReader)
{
    QTemporaryDir dir;
    ReprogramPolicy policy;
    ReprogInfo info;
    EXPECT_FALSE(policy.parse(dir.filePath(QStringLiteral("missing.xml")), &info, &info.menus));
    EXPECT_FALSE(policy.lastError().isEmpty());

    QFile big(dir.filePath(QStringLiteral("big.xml")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write("<r><Name>");
    // The value alone is kMaxDescriptorBytes long, so with its tags the file exceeds the limit and
    // no name is read from it.
    big.write(QByteArray(ReprogramPolicy::kMaxDescriptorBytes, 'x'));
    big.write("</Name></r>");
    big.close();
    EXPECT_FALSE(policy.parse(big.fileName(), &info, &info.menus));
    EXPECT_TRUE(info.name.isEmpty());

    QFile good(dir.filePath(QStringLiteral("reprogram_policy.xml")));
    ASSERT_TRUE(good.open(QIODevice::WriteOnly));
    good.write(kOnePerLine);
    good.close();
    ASSERT_TRUE(policy.parse(good.fileName(), &info, &info.menus)) << policy.lastError().toStdString();
    EXPECT_EQ(info.name, QStringLiteral("BCM update"));
    EXPECT_EQ(info.menus.size(), 2);
}

}  // namespace
