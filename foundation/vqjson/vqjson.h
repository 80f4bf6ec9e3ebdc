#pragma once
// The program's JSON library: documents, handles and the value classes.

#include "foundation/vqjson/document.h"
#include "foundation/vqjson/error.h"
#include "foundation/vqjson/handle.h"
#include "foundation/vqjson/value.h"
#include "foundation/vqjson/value_kind.h"
