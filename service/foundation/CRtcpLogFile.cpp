/*
 * Closes the log's handle on destruction; the null test is needed because fclose must not be given
 * a null pointer.
 */
#include "service/foundation/CRtcpLogFile.h"

namespace quorvex {

CRtcpLogFile::~CRtcpLogFile()
{
    if (file) std::fclose(file);
}

}  // namespace quorvex
