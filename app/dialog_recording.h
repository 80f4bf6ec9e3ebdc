#pragma once
// For tests that run the program as a process: with VZ_DIALOG_RECORD=<host file> in the environment, no message box
// is shown; each is appended to that file as one UTF-8 line (caption TAB text TAB flags) and answered with
// VZ_DIALOG_ANSWER ("yes", "no", "ok"; dismissed when unset).

void RecordDialogsWhenAsked();
