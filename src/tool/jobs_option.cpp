/*
 * Parses the -j and --jobs thread option for the tool's commands, accepting 0 to 256, and turns 0
 * into the number of processors this process may run on.
 */
#include "tool/jobs_option.hpp"

#include <string>

#include "posix/worker_pool.hpp"
#include "tool/usage_error.hpp"

bool take_jobs_option(CommandWords& words, const CommandWords::Word& option, unsigned& jobs) {
    std::string value;
    std::string shown = option.name;
    if (option.name == "-j" || option.name == "--jobs") {
        value = words.value(option);
    } else if (option.name.rfind("-j", 0) == 0 && option.name.rfind("--", 0) != 0) {
        value = option.name.substr(2);  // -j4, as make takes it
        shown = "-j";
    } else {
        return false;
    }
    // Allowing at most four digits keeps std::stoul from overflowing. For example, "9999" parses
    // and is then rejected as more than 256, while an empty value or "4x" is set to kMaxJobs + 1
    // and so is rejected too.
    const bool digits = !value.empty() && value.size() <= 4 && value.find_first_not_of("0123456789") == std::string::npos;
    const unsigned count = digits ? static_cast<unsigned>(std::stoul(value)) : kMaxJobs + 1;
    if (count > kMaxJobs)
        throw UsageError(shown + " takes a number of threads from 1 to " + std::to_string(kMaxJobs) +
                         ", or 0 for one a processor: '" + value + "'");
    jobs = count;
    return true;
}

// 0 becomes online_cores(); any other count is used as given.
unsigned resolved_jobs(unsigned jobs) { return jobs != 0 ? jobs : online_cores(); }
