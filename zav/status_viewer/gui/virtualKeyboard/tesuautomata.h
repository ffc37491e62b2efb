#pragma once

#include <QChar>
#include <QString>

class TESUAutomataPrivate;

// True for the Hangul compatibility jamo (U+3131..U+3163) and the precomposed
// Hangul syllables (U+AC00..U+D7A3).
bool isHangul(QChar ch);

// Two-set Hangul composition for the on-screen keyboard. The keyboard owns
// the buffer of the current Hangul run; the automata remember only the
// syllable (or bare initial consonant) being composed at its end and rewrite
// that last character as jamo arrive. Syllables are made by Unicode
// arithmetic: U+AC00 + (initial * 21 + medial) * 28 + final.
//
// Contract: pos is the length of str (the run ends at the composition point),
// and the characters fed in are the keyboard's jamo: the 19 initial
// consonants and the 14 vowels that have keys.
class TESUAutomata {
public:
    TESUAutomata();
    ~TESUAutomata();
    TESUAutomata(const TESUAutomata&) = delete;
    TESUAutomata& operator=(const TESUAutomata&) = delete;

    // Feeds one jamo; returns the new length of the run.
    int input(QString& str, int pos, QChar ch);
    // Inserts ch at pos; a consonant becomes the character being composed.
    int addInput(QString& str, int pos, QChar ch);
    // Composes ch with the character being composed, which stands at pos - 1.
    int combineInput(QString& str, int pos, QChar ch);
    // Takes one part (final, then vowel) off the syllable at the end of str.
    // Returns false when there is nothing to take apart (str unchanged).
    bool backspace(QString& str);
    void reset();
    bool isComposing() const;

private:
    TESUAutomataPrivate* d;  // owned
};
