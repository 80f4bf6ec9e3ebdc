/* A Windows program that reads and changes the registry of the Wine server it runs under, for the registry layer
 * while a server holds a prefix's hives in memory (platform/process/wine_hive_sync.h).
 *
 *   live_registry_agent.exe save <machine file> <user file>
 *       saves HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER, each in the text format of the hive files; the files must
 *       not exist yet
 *   live_registry_agent.exe change <change file>
 *       makes one change; the file holds six lines: the kind (CreateKey, SetValue, DeleteValue, DeleteKey,
 *       DeleteTree, ClearKey), the hive (machine or user), the key's path below it, the value's name (both as hex
 *       of their UTF-16LE units, parts of the path separated by '\'), the value's type (decimal) and its data (hex)
 *
 * The exit code is 0 or the Win32 error code of what failed. Keys are named by their place in the 64-bit view, so
 * nothing is redirected; the last part of a path to delete may be a symbolic link, which goes itself.
 */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#define USAGE_ERROR 87 /* ERROR_INVALID_PARAMETER */

typedef LONG NTSTATUS_T;
typedef struct {
  USHORT Length;
  USHORT MaximumLength;
  PWSTR Buffer;
} UnicodeText;
typedef NTSTATUS_T(WINAPI* SetValueFunction)(HANDLE, UnicodeText*, ULONG, ULONG, const void*, ULONG);
typedef NTSTATUS_T(WINAPI* DeleteKeyFunction)(HANDLE);
typedef ULONG(WINAPI* StatusToErrorFunction)(NTSTATUS_T);

static FARPROC NtFunction(const char* name) { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), name); }

static DWORD FromStatus(NTSTATUS_T status) {
  StatusToErrorFunction convert = (StatusToErrorFunction)(void*)NtFunction("RtlNtStatusToDosError");
  if (status == 0) return ERROR_SUCCESS;
  return convert != NULL ? convert(status) : ERROR_GEN_FAILURE;
}

/* Saving needs the backup right, which an administrator holds but has not switched on. */
static void EnableBackupRight(void) {
  HANDLE token;
  TOKEN_PRIVILEGES wanted;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return;
  wanted.PrivilegeCount = 1;
  wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (LookupPrivilegeValueW(NULL, L"SeBackupPrivilege", &wanted.Privileges[0].Luid)) {
    AdjustTokenPrivileges(token, FALSE, &wanted, 0, NULL, NULL);
  }
  CloseHandle(token);
}

static int Save(const wchar_t* machineFile, const wchar_t* userFile) {
  LONG status;
  EnableBackupRight();
  status = RegSaveKeyW(HKEY_LOCAL_MACHINE, machineFile, NULL);
  if (status != ERROR_SUCCESS) return (int)status;
  return (int)RegSaveKeyW(HKEY_CURRENT_USER, userFile, NULL);
}

/* One line of the change file, without its line break; NULL past the end. */
static char* NextLine(char** cursor) {
  char* line = *cursor;
  char* end;
  if (line == NULL) return NULL;
  end = strchr(line, '\n');
  if (end == NULL) {
    *cursor = NULL;
  } else {
    *end = '\0';
    *cursor = end + 1;
  }
  return line;
}

static int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/* The bytes of a hex line into a new buffer (with room for a wide NUL after them); NULL when it is not hex. */
static BYTE* FromHex(const char* hex, DWORD* size) {
  size_t length = strlen(hex);
  size_t i;
  BYTE* bytes;
  if (length % 2 != 0) return NULL;
  bytes = (BYTE*)calloc(length / 2 + 2, 1);
  if (bytes == NULL) return NULL;
  for (i = 0; i < length; i += 2) {
    int high = HexDigit(hex[i]);
    int low = HexDigit(hex[i + 1]);
    if (high < 0 || low < 0) {
      free(bytes);
      return NULL;
    }
    bytes[i / 2] = (BYTE)(high * 16 + low);
  }
  *size = (DWORD)(length / 2);
  return bytes;
}

struct Change {
  const char* kind;
  HKEY root;
  wchar_t* path;
  wchar_t* name;
  DWORD nameBytes;
  DWORD type;
  BYTE* data;
  DWORD size;
};

static DWORD SetValue(const struct Change* change) {
  /* The bytes as given: RegSetValueExW would add a terminator to string data that lacks one. */
  SetValueFunction setValue = (SetValueFunction)(void*)NtFunction("NtSetValueKey");
  UnicodeText name;
  HKEY key;
  DWORD error = (DWORD)RegOpenKeyExW(change->root, change->path, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, &key);
  if (error != ERROR_SUCCESS) return error;
  name.Buffer = change->name;
  name.Length = (USHORT)change->nameBytes;
  name.MaximumLength = (USHORT)change->nameBytes;
  error = setValue != NULL ? FromStatus(setValue(key, &name, 0, change->type, change->data, change->size))
                           : ERROR_PROC_NOT_FOUND;
  RegCloseKey(key);
  return error;
}

static DWORD DeleteKey(const struct Change* change, BOOL withTree, BOOL keepKey) {
  DeleteKeyFunction deleteKey = (DeleteKeyFunction)(void*)NtFunction("NtDeleteKey");
  HKEY key;
  DWORD error = (DWORD)RegOpenKeyExW(change->root, change->path, keepKey ? 0 : REG_OPTION_OPEN_LINK,
                                     KEY_ALL_ACCESS | KEY_WOW64_64KEY, &key);
  if (error != ERROR_SUCCESS) return error;
  if (withTree) error = (DWORD)RegDeleteTreeW(key, NULL);
  if (error == ERROR_SUCCESS && !keepKey) {
    error = deleteKey != NULL ? FromStatus(deleteKey(key)) : ERROR_PROC_NOT_FOUND;
  }
  RegCloseKey(key);
  return error;
}

static DWORD Apply(const struct Change* change) {
  HKEY key;
  DWORD error;
  if (strcmp(change->kind, "CreateKey") == 0) {
    error = (DWORD)RegCreateKeyExW(change->root, change->path, 0, NULL, REG_OPTION_NON_VOLATILE,
                                   KEY_ALL_ACCESS | KEY_WOW64_64KEY, NULL, &key, NULL);
    if (error == ERROR_SUCCESS) RegCloseKey(key);
    return error;
  }
  if (strcmp(change->kind, "SetValue") == 0) return SetValue(change);
  if (strcmp(change->kind, "DeleteValue") == 0) {
    error = (DWORD)RegOpenKeyExW(change->root, change->path, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, &key);
    if (error != ERROR_SUCCESS) return error;
    error = (DWORD)RegDeleteValueW(key, change->name);
    RegCloseKey(key);
    return error;
  }
  if (strcmp(change->kind, "DeleteKey") == 0) return DeleteKey(change, FALSE, FALSE);
  if (strcmp(change->kind, "DeleteTree") == 0) return DeleteKey(change, TRUE, FALSE);
  if (strcmp(change->kind, "ClearKey") == 0) return DeleteKey(change, TRUE, TRUE);
  return USAGE_ERROR;
}

static char* ReadWholeFile(const wchar_t* path) {
  FILE* file = _wfopen(path, L"rb");
  char* text;
  long size;
  if (file == NULL) return NULL;
  fseek(file, 0, SEEK_END);
  size = ftell(file);
  fseek(file, 0, SEEK_SET);
  text = size < 0 ? NULL : (char*)calloc((size_t)size + 1, 1);
  if (text != NULL && fread(text, 1, (size_t)size, file) != (size_t)size) {
    free(text);
    text = NULL;
  }
  fclose(file);
  return text;
}

static int Change(const wchar_t* changeFile) {
  char* text = ReadWholeFile(changeFile);
  char* cursor = text;
  const char* lines[6];
  struct Change change;
  DWORD pathBytes = 0;
  DWORD error = USAGE_ERROR;
  int i;
  if (text == NULL) return ERROR_FILE_NOT_FOUND;
  memset(&change, 0, sizeof change);
  for (i = 0; i < 6; ++i) lines[i] = NextLine(&cursor);
  if (lines[5] != NULL) {
    change.kind = lines[0];
    change.root = strcmp(lines[1], "user") == 0 ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    change.path = (wchar_t*)FromHex(lines[2], &pathBytes);
    change.name = (wchar_t*)FromHex(lines[3], &change.nameBytes);
    change.type = (DWORD)strtoul(lines[4], NULL, 10);
    change.data = FromHex(lines[5], &change.size);
    if (change.path != NULL && change.name != NULL && change.data != NULL) error = Apply(&change);
  }
  free(change.path);
  free(change.name);
  free(change.data);
  free(text);
  return (int)error;
}

int wmain(int argc, wchar_t** argv) {
  if (argc == 4 && wcscmp(argv[1], L"save") == 0) return Save(argv[2], argv[3]);
  if (argc == 3 && wcscmp(argv[1], L"change") == 0) return Change(argv[2]);
  return USAGE_ERROR;
}
