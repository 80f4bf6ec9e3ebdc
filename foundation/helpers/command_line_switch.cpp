/*
 * Cuts a switch's value out of a command line with plain text searches rather than argument
 * parsing, so quotes, blanks and dashes inside values change the result.
 */
#include "foundation/helpers/command_line_switch.h"

namespace {

// Drops everything up to and including the first match; with no match the piece is left as it is.
void KeepTextAfterFirst(std::wstring& piece, const std::wstring& what) {
  size_t at = piece.find(what);
  if (at != std::wstring::npos) piece.erase(0, at + what.size());
}

// Clamped, so a piece shorter than count becomes empty instead of wrapping around.
void DropLast(std::wstring& piece, size_t count) { piece.resize(piece.size() >= count ? piece.size() - count : 0); }

}  // namespace

std::wstring GetCommandLineSwitch(const std::wstring& switchName, const std::wstring& commandLine) {
  // An empty name would otherwise match at position 0.
  if (switchName.empty()) return std::wstring();
  size_t start = commandLine.find(switchName);
  if (start == std::wstring::npos) return std::wstring();
  // The search starts one past the switch's own dash. Any later dash ends the piece, even one
  // inside a value, so -page="C:\x-y\z" yields C:\x.
  size_t nextDash = commandLine.find(L'-', start + 1);
  // With no later dash, npos as the count takes the rest of the line.
  std::wstring piece = commandLine.substr(start, nextDash == std::wstring::npos ? nextDash : nextDash - start);

  KeepTextAfterFirst(piece, switchName);
  KeepTextAfterFirst(piece, L"=");
  KeepTextAfterFirst(piece, L"\"");
  // A blank anywhere in the piece drops its last character: "-page uninstall" at the end of the
  // line gives " uninstal".
  if (piece.find(L' ') != std::wstring::npos) DropLast(piece, 1);
  if (piece.find(L" \"") != std::wstring::npos) DropLast(piece, 2);
  return piece;
}
