#pragma once
// The operating system's calls reaching up into the reader: the layering test must refuse it.
#include "dump/dump_reader.h"
