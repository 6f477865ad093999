/*
 * Turns the host's profile calls into recorder calls. Each entry hands its work as a lambda to
 * runProfileEntry, so handle checks, record lookups and recording run with the call lock held and
 * the output open, and the code the lambda returns is the host's answer. A profile is live from
 * addProfile in profileCreate until removeProfile in freeProfile; in between, its handle leads to
 * a DolvanProfile whose varName is what the recorders are given. Both ends record first and change
 * the live profiles second.
 */
#include "core/entries/profile_entries.h"

#include <memory>
#include <string>
#include <utility>

#include "core/dolvan_recorder.h"
#include "core/entries/recorded_entry.h"
#include "core/records.h"
#include "log/logger.h"
#include "recorders/profile_recorders.h"

namespace dolvan {

namespace {

constexpr Vyl_ErrorHandle_t kNullOutPointer = 1004;
// Answers both a profile that could not be registered and one that could not be removed.
constexpr Vyl_ErrorHandle_t kNoRecord = 1002;
constexpr Vyl_ErrorHandle_t kInvalidProfile = 12000;
constexpr Vyl_ErrorHandle_t kProfileGeneralError = 12999;

// The frame of every profile entry (recorded_entry.h); an unexpected failure becomes a logged
// 12999.
template <typename Body>
Vyl_ErrorHandle_t runProfileEntry(const char* member, Body&& body) noexcept {
  // The frame's logFailure stays null, so the logged line names the member, as in "profileCreate:
  // unexpected internal failure".
  return runRecordedEntry({member, kProfileGeneralError}, std::forward<Body>(body));
}

// The record behind a handle given to profileSetConfig or profileGetEvents; null (logged) for 0
// and for a handle that is not registered.
std::shared_ptr<DolvanProfile> lookUpProfile(DolvanRecorder& recorder,
                                             Vyl_ProfileHandle_t profile) {
  if (profile == nullptr) {
    DOLVAN_LOG_ERROR("Provided profile handle is NULL");
    return nullptr;
  }
  // The returned shared_ptr is the caller's own reference, which keeps varName valid while its
  // block is recorded.
  std::shared_ptr<DolvanProfile> record = recorder.getProfile(handleValue(profile));
  if (!record) DOLVAN_LOG_ERROR("No profile associated with the provided handle");
  return record;
}

}  // namespace

Vyl_ErrorHandle_t profileCreate(Vyl_BackendHandle_t backend, VylProfile_Level_t level,
                                Vyl_ProfileHandle_t* profile) noexcept {
  // The return type is spelled out because the body returns both error codes and a literal 0,
  // whose types need not deduce alike.
  return runProfileEntry("profileCreate", [&](DolvanRecorder& recorder) -> Vyl_ErrorHandle_t {
    if (profile == nullptr) {
      DOLVAN_LOG_ERROR("Provided profile handle pointer is NULL");
      return kNullOutPointer;
    }
    *profile = nullptr;
    // Registered only once its block is written: a failed create leaves nothing but its number.
    std::shared_ptr<DolvanProfile> record = recorder.newProfileRecord();
    const Vyl_ErrorHandle_t result =
        recordProfileCreate(record->varName, handleValue(backend), level);
    // With an unregistered backend the recorder gives 4011: it is returned here, the host's handle
    // stays null and the unregistered record is dropped with this scope.
    if (result != 0) return result;
    // The move gives the record away, so varName has to be read before this line.
    const Handle handle = recorder.addProfile(std::move(record));
    if (handle == 0) {
      DOLVAN_LOG_ERROR("Could not create a new profile");
      return kNoRecord;
    }
    *profile = toApiHandle<Vyl_ProfileHandle_t>(handle);
    return 0;
  });
}

Vyl_ErrorHandle_t profileSetConfig(Vyl_ProfileHandle_t profile,
                                   const VylProfile_Config_t** config) noexcept {
  return runProfileEntry("profileSetConfig", [&](DolvanRecorder& recorder) -> Vyl_ErrorHandle_t {
    const std::shared_ptr<DolvanProfile> record = lookUpProfile(recorder, profile);
    // Nothing is logged here because lookUpProfile has already logged which of the two cases it
    // was.
    if (!record) return kInvalidProfile;
    return recordProfileSetConfig(record->varName, config);
  });
}

Vyl_ErrorHandle_t profileGetEvents(Vyl_ProfileHandle_t profile,
                                   const VylProfile_EventId_t** profileEventIds,
                                   std::uint32_t* numEvents) noexcept {
  return runProfileEntry("profileGetEvents", [&](DolvanRecorder& recorder) -> Vyl_ErrorHandle_t {
    const std::shared_ptr<DolvanProfile> record = lookUpProfile(recorder, profile);
    if (!record) return kInvalidProfile;
    return recordProfileGetEvents(record->varName, profileEventIds, numEvents);
  });
}

Vyl_ErrorHandle_t profileGetSubEvents(VylProfile_EventId_t eventId,
                                      const VylProfile_EventId_t** subEventIds,
                                      std::uint32_t* numSubEvents) noexcept {
  // An event id leads to no profile record, so the recorder parameter goes unused; the lock and
  // the output check still come first.
  return runProfileEntry("profileGetSubEvents", [&](DolvanRecorder&) {
    return recordProfileGetSubEvents(eventId, subEventIds, numSubEvents);
  });
}

Vyl_ErrorHandle_t profileGetEventData(VylProfile_EventId_t eventId,
                                      VylProfile_EventData_t* eventData) noexcept {
  return runProfileEntry("profileGetEventData", [&](DolvanRecorder&) {
    return recordProfileGetEventData(eventId, eventData);
  });
}

Vyl_ErrorHandle_t profileGetExtendedEventData(VylProfile_EventId_t eventId,
                                              VylProfile_ExtendedEventData_t* eventData) noexcept {
  return runProfileEntry("profileGetExtendedEventData", [&](DolvanRecorder&) {
    return recordProfileGetExtendedEventData(eventId, eventData);
  });
}

Vyl_ErrorHandle_t profileFree(Vyl_ProfileHandle_t profile) noexcept {
  return runProfileEntry("profileFree", [&](DolvanRecorder&) -> Vyl_ErrorHandle_t {
    if (profile == nullptr) {
      DOLVAN_LOG_ERROR("Provided profile handle is NULL");
      return kInvalidProfile;
    }
    // freeProfile neither locks nor checks the output itself; it relies on this frame having done
    // both.
    return freeProfile(handleValue(profile));
  });
}

Vyl_ErrorHandle_t freeProfile(Handle profile) {
  DolvanRecorder& recorder = DolvanRecorder::getInstance();
  // The lookup's reference keeps the record, and so its name, alive through the recording.
  const std::shared_ptr<DolvanProfile> record = recorder.getProfile(profile);
  if (!record) {
    DOLVAN_LOG_ERROR("No profile associated with the provided handle.");
    return kInvalidProfile;
  }
  const Vyl_ErrorHandle_t result = recordProfileFree(record->varName);
  if (result != 0) return result;  // not written: the profile stays live for a retry
  // The block is already written at this point, so a removal that finds nothing answers 1002
  // although the free was recorded.
  if (recorder.removeProfile(profile) == 0) {
    DOLVAN_LOG_ERROR("Could not deallocate the profile.");
    return kNoRecord;
  }
  // Always 0 here, since any other result returned above.
  return result;
}

}  // namespace dolvan
