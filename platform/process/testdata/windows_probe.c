/* A small real Windows program for the tests that run Windows programs under Wine.
 *
 *   windows_probe.exe args <file> [argument ...]   writes the arguments after <file> to <file> as Windows split
 *                                                  them (CommandLineToArgvW), UTF-8, each followed by a NUL
 *   windows_probe.exe env <file> <name> ...        writes "<name>=<value>" lines of its environment to <file>
 *   windows_probe.exe exit <code>                  ends with that exit code
 *   windows_probe.exe sleep <milliseconds> [<file>]   makes <file> (empty) when given, sleeps, then ends with 0
 *   windows_probe.exe wait <file> <milliseconds>   runs until the file exists (0) or the time is up (1)
 *   windows_probe.exe regdelete <32|64> <subkey>   deletes HKEY_LOCAL_MACHINE\<subkey> in that registry view
 *   windows_probe.exe handoff <milliseconds> <mode> [argument ...]
 *                                                  as an uninstaller does: copies itself to the temporary folder,
 *                                                  starts the copy detached (it waits that long, then runs the
 *                                                  mode) and ends at once with 0
 */
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

static int WriteUtf8(FILE* out, const wchar_t* text) {
  char buffer[4096];
  int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, sizeof buffer, NULL, NULL);
  if (size <= 0) return 0;
  return fwrite(buffer, 1, (size_t)size - 1, out) == (size_t)size - 1;
}

/* The copy's command line: the copy's quoted path, "later", then the arguments from `from` on, each quoted. */
static void AppendQuoted(wchar_t* line, size_t size, const wchar_t* argument) {
  wcsncat(line, L" \"", size - wcslen(line) - 1);
  wcsncat(line, argument, size - wcslen(line) - 1);
  wcsncat(line, L"\"", size - wcslen(line) - 1);
}

static int HandOff(int argc, wchar_t** argv) {
  wchar_t self[MAX_PATH], folder[MAX_PATH], copy[MAX_PATH];
  if (!GetModuleFileNameW(NULL, self, MAX_PATH) || !GetTempPathW(MAX_PATH, folder)) return 103;
  swprintf(copy, MAX_PATH, L"%lsvz-handoff-%lu.exe", folder, GetCurrentProcessId());
  if (!CopyFileW(self, copy, FALSE)) return 104;
  static wchar_t line[8192];
  swprintf(line, 8192, L"\"%ls\" later", copy);
  for (int i = 2; i < argc; ++i) AppendQuoted(line, 8192, argv[i]);
  STARTUPINFOW startup = {sizeof startup};
  PROCESS_INFORMATION started;
  if (!CreateProcessW(copy, line, NULL, NULL, FALSE, DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, NULL, NULL,
                      &startup, &started)) {
    return 105;
  }
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  return 0;
}

static int RegDelete(const wchar_t* view, const wchar_t* subkey) {
  const REGSAM sam = wcscmp(view, L"64") == 0 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subkey, 0, KEY_ALL_ACCESS | sam, &key) != ERROR_SUCCESS) return 106;
  RegDeleteTreeW(key, NULL);
  RegCloseKey(key);
  return RegDeleteKeyExW(HKEY_LOCAL_MACHINE, subkey, sam, 0) == ERROR_SUCCESS ? 0 : 107;
}

int main(void) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == NULL || argc < 3) return 100;
  if (wcscmp(argv[1], L"later") == 0) {
    /* The copy a handoff started: wait, then run the mode that follows. */
    Sleep((DWORD)_wtoi(argv[2]));
    argv += 2;
    argc -= 2;
    if (argc < 3) return 100;
  }
  if (wcscmp(argv[1], L"exit") == 0) return _wtoi(argv[2]);
  if (wcscmp(argv[1], L"handoff") == 0 && argc >= 4) return HandOff(argc, argv);
  if (wcscmp(argv[1], L"regdelete") == 0 && argc >= 4) return RegDelete(argv[2], argv[3]);
  if (wcscmp(argv[1], L"sleep") == 0) {
    if (argc > 3) {
      FILE* started = _wfopen(argv[3], L"wb");
      if (started == NULL) return 101;
      fclose(started);
    }
    Sleep((DWORD)_wtoi(argv[2]));
    return 0;
  }
  if (wcscmp(argv[1], L"wait") == 0 && argc >= 4) {
    DWORD waited = 0;
    while (GetFileAttributesW(argv[2]) == INVALID_FILE_ATTRIBUTES) {
      if (waited >= (DWORD)_wtoi(argv[3])) return 1;
      Sleep(20);
      waited += 20;
    }
    return 0;
  }
  FILE* out = _wfopen(argv[2], L"wb");
  if (out == NULL) return 101;
  if (wcscmp(argv[1], L"args") == 0) {
    for (int i = 3; i < argc; ++i) {
      WriteUtf8(out, argv[i]);
      fputc('\0', out);
    }
  } else if (wcscmp(argv[1], L"env") == 0) {
    for (int i = 3; i < argc; ++i) {
      wchar_t value[4096];
      DWORD length = GetEnvironmentVariableW(argv[i], value, 4096);
      WriteUtf8(out, argv[i]);
      fputc('=', out);
      if (length > 0 && length < 4096) WriteUtf8(out, value);
      fputc('\n', out);
    }
  } else {
    fclose(out);
    return 102;
  }
  fclose(out);
  LocalFree(argv);
  return 0;
}
