#include "kelvor3/batch/run_batch.hpp"

#include <boost/throw_exception.hpp>

#include <stdexcept>

namespace kelvor3 {

void run_batch(const std::string&, const std::vector<const char*>&, const char*,
               const std::vector<utils::substring>&, const std::vector<utils::substring>&, float, float, bool,
               bool, unsigned, unsigned, unsigned, int, bool, bool, int, const boost::property_tree::ptree&) {
  BOOST_THROW_EXCEPTION(std::runtime_error("batch run not available"));
}

}  // namespace kelvor3
