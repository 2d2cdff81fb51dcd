// Messages of the statement parser and the structure parser, and the parse
// error codes that mark constructs closed wrongly or not at all.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "syntax/ast.h"

namespace korvex {

inline constexpr std::string_view kSyntaxErrorMessage = "syntax error";
inline constexpr std::string_view kFormatNeedsLabelMessage =
    "Format statments must have statment labels.";
inline constexpr std::string_view kImplicitLettersMessage =
    "Implicits must be single letters or ranges of letters.";
inline constexpr std::string_view kBackwardsRangeMessage = "Backwards implicit letter range.";
inline constexpr std::string_view kLabelNotAllowedMessage = "Statement number not allowed";
// Nested implied-DO lists are parsed recursively; this bounds the depth.
inline constexpr std::string_view kNestingTooDeepMessage = "Implied-DO lists nested too deeply.";
// Z'7FF', X'7FF', O'17', B'101', '7FF'X: the value of such a constant is a
// bit pattern whose meaning depends on the variable it initialises.
inline constexpr std::string_view kTypelessConstantMessage =
    "Hexadecimal, octal or binary constant not supported: write the value as a decimal constant";

// Parse error codes, kept in the high 16 bits of a node's error code.
inline constexpr int kParseErrorUnclosed = 1;      // closed by a made-up closing statement
inline constexpr int kParseErrorWrongClosing = 2;  // labelled DO closed by ENDDO, or the reverse

// "ENDIF not matched with preceeding IF." and its kin.
std::string MismatchMessage(std::string_view closing, std::string_view construct);

// Records `code` as the parse error code of `node`, keeping its semantic code.
void SetParseErrorCode(AST_INDEX node, int code);
int GetParseErrorCode(AST_INDEX node);

}  // namespace korvex
