// TESUAutomata: the composition table of two-set typing, backspace, every
// syllable against Python's unicodedata, and random typing against libhangul.

#include "gui/virtualKeyboard/tesuautomata.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QRandomGenerator>

#ifdef ZAV_HAVE_LIBHANGUL
#include <hangul.h>
#endif

namespace {

// Types jamo into a fresh run, as the keyboard does.
struct TypingRun {
    // The automata and the buffer it edits; length is what input returned for the previous
    // character and is handed back on the next call, so both must stay together for a whole run.
    TESUAutomata automata;
    QString buffer;
    int length = 0;

    void type(const QString& jamo)
    {
        // Each character is fed separately, one key press per jamo.
        for (QChar ch : jamo)
            length = automata.input(buffer, length, ch);
    }
};

// composingAfter is what isComposing should report at the end: false when the last key left a
// vowel that joined nothing.
struct SequenceCase {
    const char* name;
    const char16_t* typed;
    const char16_t* expected;
    bool composingAfter;
};

// The rows trace the two-set rules: a final moves on when a vowel follows (ㄱㅏㄴㅏ gives 가나), a
// compound final gives up its second part (ㄱㅏㄹㄱㅏ gives 갈가), and ㄸ, which has no final form, starts
// a new character instead (ㄱㅏㄸ gives 가ㄸ).
const SequenceCase kSequences[] = {
    {"ga na", u"ㄱㅏㄴㅏ", u"가나", true},
    {"final moves on", u"ㄱㅏㄴ", u"간", true},
    {"compound final splits", u"ㄱㅏㄹㄱㅏ", u"갈가", true},
    {"bs final splits", u"ㅂㅏㅂㅅㅗ", u"밥소", true},
    {"nj final splits", u"ㄱㅏㄴㅈㅏ", u"간자", true},
    {"wae", u"ㄷㅗㅐ", u"돼", true},
    {"ui", u"ㅇㅡㅣ", u"의", true},
    {"oe", u"ㄱㅗㅣ", u"괴", true},
    {"wo", u"ㄴㅜㅓ", u"눠", true},
    {"vowel after compound vowel", u"ㄱㅗㅏㅣ", u"과ㅣ", false},
    {"two giyeok stay apart", u"ㄱㄱ", u"ㄱㄱ", true},
    {"second giyeok takes the vowel", u"ㄱㄱㅏ", u"ㄱ가", true},
    {"ssangdigeut is no final", u"ㄱㅏㄸ", u"가ㄸ", true},
    {"ssangdigeut starts next", u"ㄱㅏㄸㅏ", u"가따", true},
    {"no third final", u"ㄱㅏㄴㅈㄱ", u"갅ㄱ", true},
    {"vowel first", u"ㅏ", u"ㅏ", false},
    {"consonant after bare vowel", u"ㅏㄱ", u"ㅏㄱ", true},
    {"syllable after bare vowel", u"ㅏㄱㅏ", u"ㅏ가", true},
    {"double final typed directly", u"ㄱㅏㅆㅏ", u"가싸", true},
    {"ssangsiot final kept", u"ㅇㅣㅆ", u"있", true},
    {"vowel after no-compound syllable", u"ㄱㅏㅏ", u"가ㅏ", false},
    {"lh final then vowel", u"ㅇㅏㄹㅎㅏ", u"알하", true},
    {"gs final then vowel", u"ㅁㅗㄱㅅㅣ", u"목시", true},
};

class SequenceTest : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(SequenceTest, ComposesAsTwoSetTyping)
{
    const SequenceCase& c = GetParam();
    TypingRun run;
    run.type(QString::fromUtf16(c.typed));
    EXPECT_EQ(run.buffer, QString::fromUtf16(c.expected)) << c.name;
    // The returned length must match the buffer whatever was composed.
    EXPECT_EQ(run.length, run.buffer.size());
    EXPECT_EQ(run.automata.isComposing(), c.composingAfter);
}

// gtest accepts only letters, digits and underscores in parameter names, so every other character
// of the row name becomes an underscore.
INSTANTIATE_TEST_SUITE_P(Table, SequenceTest, ::testing::ValuesIn(kSequences),
                         [](const testing::TestParamInfo<SequenceCase>& param) {
                             std::string name = param.param.name;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

TEST(TesuAutomata, ShowsEveryIntermediateState)
{
    TypingRun run;
    QStringList states;
    // Records the buffer after every key, so 간 at the third key is checked before its final moves
    // on to form 나.
    for (QChar ch : QString::fromUtf16(u"ㄱㅏㄴㅏ")) {
        run.type(QString(ch));
        states << run.buffer;
    }
    EXPECT_EQ(states,
              (QStringList{QStringLiteral("ㄱ"), QStringLiteral("가"), QStringLiteral("간"), QStringLiteral("가나")}));
}

struct BackspaceCase {
    const char* name;
    const char16_t* typed;
    bool taken;
    const char16_t* after;
};

// taken is what backspace returns: false when the last character is a bare jamo with nothing
// composed to take apart, and the buffer then stays as it was.
const BackspaceCase kBackspaces[] = {
    {"compound final goes whole", u"ㄱㅏㅂㅅ", true, u"가"},
    {"compound vowel goes whole", u"ㄱㅗㅏ", true, u"ㄱ"},
    {"bare consonant is not taken", u"ㄱ", false, u"ㄱ"},
    {"plain final", u"ㄱㅏㄴ", true, u"가"},
    {"only the last syllable", u"ㄱㅏㄴㅏ", true, u"가ㄴ"},
    {"nothing composed after a bare vowel", u"ㅏ", false, u"ㅏ"},
};

TEST(TesuAutomata, BackspaceTakesOnePartOffTheLastSyllable)
{
    for (const BackspaceCase& c : kBackspaces) {
        TypingRun run;
        run.type(QString::fromUtf16(c.typed));
        EXPECT_EQ(run.automata.backspace(run.buffer), c.taken) << c.name;
        EXPECT_EQ(run.buffer, QString::fromUtf16(c.after)) << c.name;
    }
}

TEST(TesuAutomata, BackspaceStepsDownToTheBareConsonant)
{
    TypingRun run;
    run.type(QStringLiteral("ㄱㅏㄴ"));
    // Each backspace removes one part, the final and then the vowel, until only the bare consonant
    // is left and there is nothing more to take.
    ASSERT_TRUE(run.automata.backspace(run.buffer));
    EXPECT_EQ(run.buffer, QStringLiteral("가"));
    ASSERT_TRUE(run.automata.backspace(run.buffer));
    EXPECT_EQ(run.buffer, QStringLiteral("ㄱ"));
    EXPECT_FALSE(run.automata.backspace(run.buffer));
    // Typing goes on from the decomposed state.
    run.type(QStringLiteral("ㅗ"));
    EXPECT_EQ(run.buffer, QStringLiteral("고"));
}

TEST(TesuAutomata, ResetEndsComposition)
{
    TypingRun run;
    run.type(QStringLiteral("ㄱㅏ"));
    EXPECT_TRUE(run.automata.isComposing());
    // After reset, ㄴ starts a new character instead of becoming the final of 가.
    run.automata.reset();
    EXPECT_FALSE(run.automata.isComposing());
    run.type(QStringLiteral("ㄴ"));
    EXPECT_EQ(run.buffer, QStringLiteral("가ㄴ"));
}

// The accepted ranges are 0x3131 to 0x3163 and 0xAC00 to 0xD7A3, both ends included; the code
// point just outside each end is refused.
TEST(TesuAutomata, IsHangulCoversJamoAndSyllablesOnly)
{
    EXPECT_TRUE(isHangul(QChar(0x3131)));
    EXPECT_TRUE(isHangul(QChar(0x3163)));
    EXPECT_TRUE(isHangul(QChar(0xAC00)));
    EXPECT_TRUE(isHangul(QChar(0xD7A3)));
    EXPECT_FALSE(isHangul(QChar(0x3130)));
    EXPECT_FALSE(isHangul(QChar(0x3164)));
    EXPECT_FALSE(isHangul(QChar(0xABFF)));
    EXPECT_FALSE(isHangul(QChar(0xD7A4)));
    EXPECT_FALSE(isHangul(QChar('a')));
}

// Keys that type a compound medial or final (the rest are typed as they are).
const QMap<QChar, QString>& compoundKeys()
{
    // Python's decomposition yields compound jamo such as ㅘ, for which the keyboard has no key;
    // each maps here to the two keys that type it.
    static const QMap<QChar, QString> keys = {
        {QChar(0x3158), QStringLiteral("ㅗㅏ")}, {QChar(0x3159), QStringLiteral("ㅗㅐ")},
        {QChar(0x315A), QStringLiteral("ㅗㅣ")}, {QChar(0x315D), QStringLiteral("ㅜㅓ")},
        {QChar(0x315E), QStringLiteral("ㅜㅔ")}, {QChar(0x315F), QStringLiteral("ㅜㅣ")},
        {QChar(0x3162), QStringLiteral("ㅡㅣ")}, {QChar(0x3133), QStringLiteral("ㄱㅅ")},
        {QChar(0x3135), QStringLiteral("ㄴㅈ")}, {QChar(0x3136), QStringLiteral("ㄴㅎ")},
        {QChar(0x313A), QStringLiteral("ㄹㄱ")}, {QChar(0x313B), QStringLiteral("ㄹㅁ")},
        {QChar(0x313C), QStringLiteral("ㄹㅂ")}, {QChar(0x313D), QStringLiteral("ㄹㅅ")},
        {QChar(0x313E), QStringLiteral("ㄹㅌ")}, {QChar(0x313F), QStringLiteral("ㄹㅍ")},
        {QChar(0x3140), QStringLiteral("ㄹㅎ")}, {QChar(0x3144), QStringLiteral("ㅂㅅ")},
    };
    return keys;
}

// Python decomposes each of the 11,172 syllables into its jamo (NFD, then the
// compatibility jamo of the same Unicode name: "HANGUL CHOSEONG KIYEOK" and
// "HANGUL JONGSEONG KIYEOK" are both "HANGUL LETTER KIYEOK"); typing those
// jamo must give back exactly that syllable.
TEST(TesuAutomata, TypesEverySyllableAsUnicodeDecomposesIt)
{
    // The script keys each compatibility jamo by the last word of its Unicode name, then prints
    // each syllable with its NFD parts mapped through that table, four hex digits each: 가 gives
    // AC00 3131314F, choseong KIYEOK and jungseong A landing on the compatibility letters.
    const QString script = QStringLiteral(R"PY(
import unicodedata
letters = {}
for cp in range(0x3131, 0x3164):
    letters[unicodedata.name(chr(cp)).split(' ')[-1]] = cp
out = []
for s in range(0xAC00, 0xD7A4):
    parts = unicodedata.normalize('NFD', chr(s))
    out.append('%04X %s' % (s, ''.join('%04X' % letters[unicodedata.name(p).split(' ')[-1]] for p in parts)))
print('\n'.join(out))
)PY");
    bool ok = false;
    const QString output = zav::test::runPython(script, {}, &ok);
    ASSERT_TRUE(ok) << output.toStdString();
    const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // 0xD7A4 minus 0xAC00 is 11,172, one line per syllable.
    ASSERT_EQ(lines.size(), 11172);
    int mismatches = 0;
    for (const QString& line : lines) {
        const QStringList fields = line.split(QLatin1Char(' '));
        const QChar syllable(fields[0].toUShort(nullptr, 16));
        QString keys;
        // Reads the parts four hex digits at a time; a part missing from compoundKeys is typed as
        // itself.
        for (int i = 0; i + 4 <= fields[1].size(); i += 4) {
            const QChar jamo(fields[1].mid(i, 4).toUShort(nullptr, 16));
            keys += compoundKeys().value(jamo, QString(jamo));
        }
        TypingRun run;
        run.type(keys);
        // Every mismatch is counted, but only the first five are reported, so one broken rule does
        // not flood the output.
        if (run.buffer != QString(syllable) && ++mismatches <= 5)
            ADD_FAILURE() << "typing " << keys.toStdString() << " gave " << run.buffer.toStdString() << " instead of "
                          << QString(syllable).toStdString();
    }
    EXPECT_EQ(mismatches, 0);
}

#ifdef ZAV_HAVE_LIBHANGUL
// The keyboard's 33 jamo keys and the keys of the standard two-set layout
// that type them in libhangul.
struct JamoKey {
    char16_t jamo;
    char ascii;
};
// The random test draws indices into this table; the lowercase letters type the plain jamo and the
// shifted ones the doubled consonants, ㅒ and ㅖ.
const JamoKey kJamoKeys[] = {
    {u'ㅂ', 'q'}, {u'ㅈ', 'w'}, {u'ㄷ', 'e'}, {u'ㄱ', 'r'}, {u'ㅅ', 't'}, {u'ㅛ', 'y'}, {u'ㅕ', 'u'},
    {u'ㅑ', 'i'}, {u'ㅐ', 'o'}, {u'ㅔ', 'p'}, {u'ㅁ', 'a'}, {u'ㄴ', 's'}, {u'ㅇ', 'd'}, {u'ㄹ', 'f'},
    {u'ㅎ', 'g'}, {u'ㅗ', 'h'}, {u'ㅓ', 'j'}, {u'ㅏ', 'k'}, {u'ㅣ', 'l'}, {u'ㅋ', 'z'}, {u'ㅌ', 'x'},
    {u'ㅊ', 'c'}, {u'ㅍ', 'v'}, {u'ㅠ', 'b'}, {u'ㅜ', 'n'}, {u'ㅡ', 'm'}, {u'ㅃ', 'Q'}, {u'ㅉ', 'W'},
    {u'ㄸ', 'E'}, {u'ㄲ', 'R'}, {u'ㅆ', 'T'}, {u'ㅒ', 'O'}, {u'ㅖ', 'P'},
};

QString fromUcs4(const ucschar* s)
{
    QString out;
    // libhangul strings end with a zero; a null pointer gives an empty string.
    for (; s && *s; ++s)
        out += QString::fromUcs4(reinterpret_cast<const char32_t*>(s), 1);
    return out;
}

QString typeWithLibhangul(HangulInputContext* hic, const std::vector<int>& keys)
{
    QString out;
    // Resetting keeps a composition from carrying over between rounds; the committed text is taken
    // after each key, and the flush at the end adds what was still being composed.
    hangul_ic_reset(hic);
    for (int k : keys) {
        hangul_ic_process(hic, kJamoKeys[k].ascii);
        out += fromUcs4(hangul_ic_get_commit_string(hic));
    }
    out += fromUcs4(hangul_ic_flush(hic));
    return out;
}

// Where the two differ by design, the sequence is left out of the comparison:
// libhangul merges a doubled final (ㄱ+ㄱ, ㅅ+ㅅ) that this keyboard types with
// shift, and it also merges jamo that stand alone, outside a syllable (ㄹ ㅌ
// into ㄾ, ㅗ ㅏ into ㅘ), where this keyboard leaves them apart. A lone
// compound jamo in libhangul's output cannot be typed here otherwise, so it
// marks the second case.
bool hasDoubledFinalPair(const std::vector<int>& keys)
{
    for (std::size_t i = 1; i < keys.size(); ++i) {
        const char16_t a = kJamoKeys[keys[i - 1]].jamo;
        const char16_t b = kJamoKeys[keys[i]].jamo;
        // Any two equal ㄱ or ㅅ keys in a row drop the sequence, wherever they fall.
        if (a == b && (a == u'ㄱ' || a == u'ㅅ'))
            return true;
    }
    return false;
}

bool hasLoneCompoundJamo(const QString& text)
{
    static const QString kCompounds = QStringLiteral("ㄳㄵㄶㄺㄻㄼㄽㄾㄿㅀㅄㅘㅙㅚㅝㅞㅟㅢ");
    for (QChar ch : text)
        if (kCompounds.contains(ch))
            return true;
    return false;
}

TEST(TesuAutomata, ForwardTypingMatchesLibhangul)
{
    // "2" selects libhangul's two-set keyboard, the layout the key table follows.
    HangulInputContext* hic = hangul_ic_new("2");
    ASSERT_NE(hic, nullptr);
    // A fixed seed makes every run type the same 30,000 sequences.
    QRandomGenerator random(20261212);
    constexpr int kKeyCount = static_cast<int>(sizeof(kJamoKeys) / sizeof(kJamoKeys[0]));
    int compared = 0;
    int mismatches = 0;
    for (int round = 0; round < 30000; ++round) {
        // bounded(1, 13) excludes its upper end, so each sequence has 1 to 12 keys.
        std::vector<int> keys(static_cast<std::size_t>(random.bounded(1, 13)));
        for (int& k : keys)
            k = random.bounded(kKeyCount);
        if (hasDoubledFinalPair(keys))
            continue;
        TypingRun run;
        QString typed;
        for (int k : keys)
            typed += QChar(kJamoKeys[k].jamo);
        run.type(typed);
        const QString expected = typeWithLibhangul(hic, keys);
        // Checked on libhangul's output, because a lone compound appears only where libhangul has
        // merged.
        if (hasLoneCompoundJamo(expected))
            continue;
        ++compared;
        if (run.buffer != expected && ++mismatches <= 10)
            ADD_FAILURE() << "typed " << typed.toStdString() << ": automata " << run.buffer.toStdString()
                          << ", libhangul " << expected.toStdString();
    }
    hangul_ic_delete(hic);
    // Keeps the skips in check: at least 20,000 of the 30,000 rounds must actually be compared.
    EXPECT_GT(compared, 20000);
    EXPECT_EQ(mismatches, 0);
}
#endif

}  // namespace
