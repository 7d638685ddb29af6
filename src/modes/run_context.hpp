// What every mode is given: how to write, where to, and where to report a failed item.
#pragma once

#include "core/diagnostics.hpp"
#include "core/failure.hpp"
#include "core/sink.hpp"
#include "writers/writers.hpp"

namespace maskery {

struct RunContext {
  Format format;
  Sink& out;
  Diagnostics& diag;
};

}  // namespace maskery
