#include "service/protocol/dial_setting.h"

namespace quorvex {

void dial_setting::reset()
{
    forbidden_numbers.clear();
    trunk_groups = Json::Value();
    corp_check_dialing = false;
}

}  // namespace quorvex
