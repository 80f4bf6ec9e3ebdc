#pragma once
// How long a package or icon transfer may receive nothing before it fails (the product setting
// TransferStallSeconds): a server that stops sending must not hold a download worker, or the single icon worker,
// for the hours the transfer time-outs allow. A user's cancel ends a transfer at once whatever this bound.

#include <cstdint>

// The setting's whole number of seconds; the default of 60 when it is not a positive number.
std::int32_t TransferStallSeconds();
