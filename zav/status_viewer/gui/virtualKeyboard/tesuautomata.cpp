#include "tesuautomata.h"

#include <array>

namespace {

constexpr char16_t kFirstConsonant = 0x3131;
constexpr char16_t kLastConsonant = 0x314E;
constexpr char16_t kFirstVowel = 0x314F;
constexpr char16_t kLastVowel = 0x3163;
constexpr char16_t kFirstSyllable = 0xAC00;
constexpr char16_t kLastSyllable = 0xD7A3;
constexpr int kMedialCount = 21;
constexpr int kFinalCount = 28;
constexpr int kSyllablesPerInitial = kMedialCount * kFinalCount;  // 588

// Compatibility jamo of the 19 initial consonants, in Unicode's initial order.
constexpr std::array<char16_t, 19> kInitialJamo = {0x3131, 0x3132, 0x3134, 0x3137, 0x3138, 0x3139, 0x3141,
                                                   0x3142, 0x3143, 0x3145, 0x3146, 0x3147, 0x3148, 0x3149,
                                                   0x314A, 0x314B, 0x314C, 0x314D, 0x314E};

// Final index a consonant takes on a syllable without final (0: it cannot
// be a final), indexed by code - U+3131. ㄸ, ㅃ and ㅉ never become finals.
constexpr std::array<int, 30> kFinalOfConsonant = {
    1,  2,  0,  4,  0, 0,  7,  0,  8,  0,   // ㄱ ㄲ ㄳ ㄴ ㄵ ㄶ ㄷ ㄸ ㄹ ㄺ
    0,  0,  0,  0,  0, 0,  16, 17, 0,  0,   // ㄻ ㄼ ㄽ ㄾ ㄿ ㅀ ㅁ ㅂ ㅃ ㅄ
    19, 20, 21, 22, 0, 23, 24, 25, 26, 27,  // ㅅ ㅆ ㅇ ㅈ ㅉ ㅊ ㅋ ㅌ ㅍ ㅎ
};

struct Pair {
    int from;
    char16_t jamo;
    int to;
};

// Compound finals: (final index, consonant typed) -> merged final index.
constexpr Pair kCompoundFinals[] = {
    {1, 0x3145, 3},                                                       // ㄱ+ㅅ ㄳ
    {4, 0x3148, 5},   {4, 0x314E, 6},                                     // ㄵ ㄶ
    {8, 0x3131, 9},   {8, 0x3141, 10}, {8, 0x3142, 11}, {8, 0x3145, 12},  // ㄺ ㄻ ㄼ ㄽ
    {8, 0x314C, 13},  {8, 0x314D, 14}, {8, 0x314E, 15},                   // ㄾ ㄿ ㅀ
    {17, 0x3145, 18},                                                     // ㅂ+ㅅ ㅄ
};

// Compound vowels: (medial index, vowel typed) -> merged medial index.
constexpr Pair kCompoundVowels[] = {
    {8, 0x314F, 9},   {8, 0x3150, 10},  {8, 0x3163, 11},   // ㅘ ㅙ ㅚ
    {13, 0x3153, 14}, {13, 0x3154, 15}, {13, 0x3163, 16},  // ㅝ ㅞ ㅟ
    {18, 0x3163, 19},                                      // ㅢ
};

// A final followed by a vowel: what stays on the syllable and the initial
// index that moves on to the next one. Indexed by final index.
struct Split {
    int left;
    int nextInitial;
};
constexpr std::array<Split, kFinalCount> kSplitFinal = {{
    {0, -1}, {0, 0},  {0, 1},  {1, 9},  {0, 2},  {4, 12}, {4, 18}, {0, 3},  {0, 5},  {8, 0},
    {8, 6},  {8, 7},  {8, 9},  {8, 16}, {8, 17}, {8, 18}, {0, 6},  {0, 7},  {17, 9}, {0, 9},
    {0, 10}, {0, 11}, {0, 12}, {0, 14}, {0, 15}, {0, 16}, {0, 17}, {0, 18},
}};

bool isConsonant(char16_t c)
{
    return c >= kFirstConsonant && c <= kLastConsonant;
}
bool isVowel(char16_t c)
{
    return c >= kFirstVowel && c <= kLastVowel;
}
bool isSyllable(char16_t c)
{
    return c >= kFirstSyllable && c <= kLastSyllable;
}

}  // namespace

bool isHangul(QChar ch)
{
    const char16_t c = ch.unicode();
    return (c >= kFirstConsonant && c <= kLastVowel) || isSyllable(c);
}

class TESUAutomataPrivate {
public:
    // 0: nothing composed; else a bare initial consonant or a syllable.
    char16_t current = 0;

    void compose(int initial, int medial, int final)
    {
        current = static_cast<char16_t>(kFirstSyllable + initial * kSyllablesPerInitial + medial * kFinalCount + final);
    }

    void disassemble(int* initial, int* medial, int* final) const
    {
        if (isSyllable(current)) {
            const int s = current - kFirstSyllable;
            *initial = s / kSyllablesPerInitial;
            *medial = (s % kSyllablesPerInitial) / kFinalCount;
            *final = s % kFinalCount;
        } else {
            *initial = initialIndex(current);
            *medial = -1;
            *final = -1;
        }
    }

    static int initialIndex(char16_t jamo)
    {
        for (std::size_t i = 0; i < kInitialJamo.size(); ++i) {
            if (kInitialJamo[i] == jamo)
                return static_cast<int>(i);
        }
        return -1;
    }

    // Only the 14 vowels that have keys; compound vowels give -1.
    static int medialIndex(char16_t jamo)
    {
        switch (jamo) {
        case 0x314F:
            return 0;  // ㅏ
        case 0x3150:
            return 1;  // ㅐ
        case 0x3151:
            return 2;  // ㅑ
        case 0x3152:
            return 3;  // ㅒ
        case 0x3153:
            return 4;  // ㅓ
        case 0x3154:
            return 5;  // ㅔ
        case 0x3155:
            return 6;  // ㅕ
        case 0x3156:
            return 7;  // ㅖ
        case 0x3157:
            return 8;  // ㅗ
        case 0x315B:
            return 12;  // ㅛ
        case 0x315C:
            return 13;  // ㅜ
        case 0x3160:
            return 17;  // ㅠ
        case 0x3161:
            return 18;  // ㅡ
        case 0x3163:
            return 20;  // ㅣ
        default:
            return -1;
        }
    }

    static char16_t initialJamo(int index)
    {
        if (index < 0 || index >= static_cast<int>(kInitialJamo.size()))
            return 0;
        return kInitialJamo[static_cast<std::size_t>(index)];
    }

    static Split splitFinal(int final) { return kSplitFinal[static_cast<std::size_t>(final)]; }

    static int addFinal(int final, char16_t consonant)
    {
        if (final == 0)
            return kFinalOfConsonant[consonant - kFirstConsonant];
        for (const Pair& p : kCompoundFinals) {
            if (p.from == final && p.jamo == consonant)
                return p.to;
        }
        return final;
    }

    static int addVowel(int medial, char16_t vowel)
    {
        for (const Pair& p : kCompoundVowels) {
            if (p.from == medial && p.jamo == vowel)
                return p.to;
        }
        return medial;
    }
};

TESUAutomata::TESUAutomata() : d(new TESUAutomataPrivate) {}

TESUAutomata::~TESUAutomata()
{
    delete d;
}

int TESUAutomata::input(QString& str, int pos, QChar ch)
{
    return d->current != 0 ? combineInput(str, pos, ch) : addInput(str, pos, ch);
}

int TESUAutomata::addInput(QString& str, int pos, QChar ch)
{
    str.insert(pos, ch);
    if (isConsonant(ch.unicode()))
        d->current = ch.unicode();
    return pos + 1;
}

int TESUAutomata::combineInput(QString& str, int pos, QChar ch)
{
    const char16_t c = ch.unicode();
    int initial = 0;
    int medial = 0;
    int final = 0;
    d->disassemble(&initial, &medial, &final);
    // A character being composed that is no initial consonant (only possible
    // outside the keyboard's contract) cannot take anything: start afresh.
    if (initial < 0 || pos < 1 || pos > str.size()) {
        d->current = 0;
        return addInput(str, pos, ch);
    }

    char16_t carry = 0;
    if (isConsonant(c)) {
        if (final == -1)
            return addInput(str, pos, ch);  // the earlier consonant stays bare
        const int merged = TESUAutomataPrivate::addFinal(final, c);
        if (merged == final)
            carry = c;
        else
            final = merged;
    } else {
        const int vowelMedial = TESUAutomataPrivate::medialIndex(c);
        if (vowelMedial < 0) {
            d->current = 0;
            return addInput(str, pos, ch);
        }
        if (final > 0) {
            const Split split = TESUAutomataPrivate::splitFinal(final);
            final = split.left;
            d->compose(split.nextInitial, vowelMedial, 0);
            carry = d->current;
        } else if (medial == -1) {
            medial = vowelMedial;
            final = 0;
        } else {
            const int merged = TESUAutomataPrivate::addVowel(medial, c);
            if (merged == medial)
                carry = c;
            else
                medial = merged;
        }
    }

    d->compose(initial, medial, final);
    str[pos - 1] = QChar(d->current);
    if (carry == 0)
        return pos;
    d->current = isVowel(carry) ? 0 : carry;
    // addInput sets current only for a consonant; a carried syllable is set above.
    str.insert(pos, QChar(carry));
    if (isConsonant(carry))
        d->current = carry;
    return pos + 1;
}

bool TESUAutomata::backspace(QString& str)
{
    int initial = 0;
    int medial = 0;
    int final = 0;
    d->disassemble(&initial, &medial, &final);
    if (str.isEmpty())
        return false;
    if (final > 0)
        d->compose(initial, medial, 0);  // a compound final goes as a whole
    else if (medial >= 0)
        d->current = TESUAutomataPrivate::initialJamo(initial);  // so does a compound vowel
    else
        return false;
    str[str.size() - 1] = QChar(d->current);
    return true;
}

void TESUAutomata::reset()
{
    d->current = 0;
}

bool TESUAutomata::isComposing() const
{
    return d->current != 0;
}
