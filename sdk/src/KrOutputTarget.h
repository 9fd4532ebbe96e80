#pragma once
// Where a job writes its output. The path names the output in the log and in messages; given
// alone, it is also what the job opens. With an opener, the job writes into the descriptor that
// the opener hands over and opens no path at all: whoever made the file decides how it is
// reached (relative to a folder held open, never through a link), however long the job waited
// for its turn.
#include <boost/function.hpp>

#include <string>
#include <utility>

namespace corvane {
namespace media {

// An open descriptor of the output, for reading and writing and in blocking mode, which the job
// owns from then on; or a negative errno when the file cannot be had. Called on the job's
// thread, at most once.
typedef boost::function<int()> output_opener;

struct output_target {
    // A path alone is a target: the job opens (and truncates or creates) the file at it.
    output_target(std::string path) : path(std::move(path)) {}
    output_target(const char* path) : path(path) {}
    output_target(std::string path, output_opener opener) : path(std::move(path)), opener(std::move(opener)) {}

    std::string path;
    output_opener opener;
};

}  // namespace media
}  // namespace corvane
