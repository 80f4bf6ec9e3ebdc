#pragma once
// The user's ignore list: update offers the user chose to hide on the update page, either one catalogue version
// of a program or all of its versions. It lives in "data\zedarov\userignorelist.dat" beside the program
// ({"softList":[{"allver":1,"softid":"123","version":""}]} as a JSON file with a byte-order mark), is loaded at
// service start, edited by the page and saved when the main window closes.
//
// The user's list is never lost to a bad read: when the file exists but does not load (torn, locked, not JSON),
// the list in memory starts empty and Save refuses to write over the file until a later Load succeeds. An empty
// file (how an empty list is saved) loads as an empty list.
//
// Every operation takes the list's lock for its whole work. NeedsUpdate asks IsIgnored while the scanner holds its
// own lock; this lock is never held while taking the scanner's.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct IgnoreUpdateEntry {
  std::wstring softid;   // the catalogue id as the page sends it
  std::wstring version;  // the catalogue version ignored; may be empty when all versions are
  std::int32_t allver = 0;  // 1: every version of this program is ignored

  bool operator==(const IgnoreUpdateEntry&) const = default;
};

class CIgnoreUpdateConfig {
 public:
  CIgnoreUpdateConfig() = default;
  CIgnoreUpdateConfig(const CIgnoreUpdateConfig&) = delete;
  CIgnoreUpdateConfig& operator=(const CIgnoreUpdateConfig&) = delete;
  virtual ~CIgnoreUpdateConfig() = default;

  static CIgnoreUpdateConfig& GetInstance();

  // The file becomes "<program folder>data\zedarov\userignorelist.dat".
  void InitPath();
  void SetPath(std::wstring path);
  std::wstring Path() const;

  // Appends the file's entries to the list. False, list unchanged, when the file exists and does not load; true
  // when it is missing or loaded.
  bool Load();
  // Writes the list as ToJson gives it (an empty list leaves an empty file). Refused (false, file untouched) when
  // no path is set, or while the file on disk is one that failed to load.
  bool Save();

  // Adds an entry, or updates the first with the same softid (the stored version text stays when the new one
  // differs only in case). False for an empty softid, or an empty version with allver 0.
  bool SetIgnore(const std::wstring& softid, const std::wstring& version, std::int32_t allver);
  // Removes the first entry with exactly this softid.
  void RemoveIgnore(const std::wstring& softid);
  // The list as the file's compact text; empty text for an empty list.
  void ToJson(std::wstring& out) const;
  void AddEntry(const std::wstring& softid, const std::wstring& version, std::int32_t allver);
  // An entry for this softid (written in decimal, compared without case) that ignores all versions or this one.
  bool IsIgnored(std::int32_t softid, std::wstring_view catalogueVersion) const;

  std::vector<IgnoreUpdateEntry> Entries() const;

  // Set by the service start from Load's result.
  std::int32_t loaded = 0;

 private:
  mutable std::mutex lock_;
  std::wstring path_;
  std::vector<IgnoreUpdateEntry> entries_;
  bool fileUnreadable_ = false;
};
