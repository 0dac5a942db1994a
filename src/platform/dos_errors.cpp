/*
 * Maps host errno values onto DOS result codes; any errno not listed becomes general failure, 31.
 */
#include "platform/dos_errors.h"

#include <cerrno>

#include "platform/dos_codes.h"

namespace qb {

int DosCodeFromErrno(int err, bool writing) {
  switch (err) {
    case 0: return dos::kOk;
    case ENOENT: return dos::kFileNotFound;
    case ENOTDIR: return dos::kPathNotFound;
    case EACCES:
    case EPERM: return dos::kAccessDenied;
    case EMFILE:
    case ENFILE: return dos::kTooManyOpenFiles;
    case EBADF: return dos::kInvalidHandle;
    case EROFS: return dos::kWriteProtected;
    // EIO is the one code that depends on the direction of the transfer.
    case EIO: return writing ? dos::kWriteFault : dos::kDataError;
    case ENOMEDIUM:
    case ENXIO:
    case ENODEV: return dos::kNotReady;
    default: return dos::kGeneralFailure;
  }
}

}  // namespace qb
