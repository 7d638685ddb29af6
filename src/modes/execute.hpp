// The runners: each carries out one request, computing its result and writing it. They are
// named, with the readers of their words, by the table of modes (mode_table.hpp).
#pragma once

#include "modes/requests.hpp"
#include "modes/run_context.hpp"

namespace maskery {

// The forms of one record: the one place where each is computed and written. Returns 0;
// throws Failure.
int execute(const FormRequest& request, const RunContext& ctx);

// The modes with more to them than one record, each in its own file. Each returns the exit
// status, or throws Failure when the request fails as a whole.
int merge_mode(const MergeRequest& request, const RunContext& ctx);
int batch_mode(const BatchRequest& request, const RunContext& ctx);
int grep_mode(const GrepRequest& request, const RunContext& ctx);
int contains_mode(const ContainsRequest& request, const RunContext& ctx);
int split_mode(const SplitRequest& request, const RunContext& ctx);
int class_mode(const ClassRequest& request, const RunContext& ctx);
int diff_mode(const DiffRequest& request, const RunContext& ctx);
int count_mode(const CountRequest& request, const RunContext& ctx);
int compare_mode(const CompareRequest& request, const RunContext& ctx);

}  // namespace maskery
