#pragma once

#include <QString>

#include <optional>

// How strong a passphrase is, from nothing typed to very strong.
enum class NJOPasswordStrength { none = 0, veryWeak = 1, weak = 2, reasonable = 3, strong = 4, veryStrong = 5 };

// The level of a raw value 0 to 5; none outside.
std::optional<NJOPasswordStrength> passwordStrengthFromRawValue(int rawValue);

// Estimates the entropy of a passphrase: log2 of the size of the character pool it draws from, times
// its length in user-perceived characters. The pool is the sum of the weights of the character
// classes the passphrase uses, each class counted once, so repeating a letter never makes a
// passphrase look stronger than a random one of the same length and classes.
class Navajo {
public:
    // Weights of the classes: lower-case 26, upper-case 26, digits 10, symbols 10, punctuation 20,
    // white space 1, combining marks 160. A character outside the Basic Multilingual Plane counts as a
    // symbol.
    static int poolSize(const QString& password);
    static float entropy(const QString& password);
    // none for the empty passphrase and an entropy of exactly 0; then below 28 bits very weak, below
    // 36 weak, below 60 reasonable, below 128 strong, else very strong. Pure; any thread.
    static NJOPasswordStrength strength(const QString& password);
};
