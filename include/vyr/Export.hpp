#pragma once

// The library is built with hidden symbols; what a host may call is marked with VYR_EXPORT.
#define VYR_EXPORT __attribute__((visibility("default")))
