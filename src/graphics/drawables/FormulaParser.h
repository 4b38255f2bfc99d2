// The arithmetic reading of a formula text for its layout: numbers, names,
// blanks and the operators + - (weakest), * / and juxtaposition, ^ _
// (strongest), parentheses, and the comparisons = < > <= >= and the sign
// "almost equal", which split the text into parts regrouped one after the
// other. Nothing is evaluated: the text comes back with the operations
// enclosed between FormulaGroupOpen and FormulaGroupClose so that
//  - the operand after every ^ and _ is one group;
//  - a part's main fraction bar is its first "/" outside every group (any
//    other "/" sits inside a group);
//  - with several parts, a part holding a fraction is a group of its own.
// Blanks and every other character stand where they stood; the group
// markers are the reading's own, and any in the text are left out. A run of
// scripts of any length is read without nesting. Needs no system.
#pragma once

#include <string>

constexpr char16_t FormulaGroupOpen = 0xFFFE;
constexpr char16_t FormulaGroupClose = 0xFFFF;
// Deeper nesting (parentheses, scripts, chains of fractions) is read as
// plain text, and groups nest at most 2 * FormulaMaxDepth deep: a hostile
// text cannot exhaust the stack of the reader or of the layout.
constexpr int FormulaMaxDepth = 32;

std::u16string RegroupFormula(const std::u16string& text);

// Helpers of the layout.
// One pair of parentheses that encloses the whole trimmed text goes (the
// blanks around it stay).
std::u16string StripParentheses(const std::u16string& text);
// The same for a pair of group markers.
std::u16string StripGroupMarkers(const std::u16string& text);
// At a group's opening marker: its content up to the matching closing marker
// (position moves onto that marker); otherwise the rest of the text
// (position moves to its end).
std::u16string TakeOperand(const std::u16string& text, size_t& position);
// The index of the first "/" outside every group, or npos.
size_t MainFractionBar(const std::u16string& text);
