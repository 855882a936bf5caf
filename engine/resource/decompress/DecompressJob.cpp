/*
 * Recycles job records through a last-in, first-out list linked by the records' own next pointers,
 * so keeping one allocates nothing. The lock covers only the list's links and count; allocation
 * and deletion happen outside it.
 */
#include "engine/resource/decompress/DecompressJob.h"

#include <mutex>
#include <new>

namespace qv {
namespace {

constexpr int kKeptJobRecords = 8;

struct JobFreeList {
  std::mutex lock;
  CDecompressJob* first = nullptr;
  int count = 0;
};

// Never destroyed: a stream released by an exit handler may still give its record back.
JobFreeList& FreeList() {
  static JobFreeList* list = new JobFreeList;
  return *list;
}

}  // namespace

// A recycled record still carries its old outputSize and result, so the caller must set them
// before queueing.
CDecompressJob* TakeJobRecord() {
  JobFreeList& list = FreeList();
  {
    std::lock_guard<std::mutex> guard(list.lock);
    if (CDecompressJob* job = list.first) {
      list.first = job->next;
      --list.count;
      job->next = nullptr;
      return job;
    }
  }
  return new (std::nothrow) CDecompressJob;
}

// The done event must already have been waited on: a signal left set would end the next user's
// wait at once.
void ReturnJobRecord(CDecompressJob* job) {
  if (job == nullptr) return;
  JobFreeList& list = FreeList();
  {
    std::lock_guard<std::mutex> guard(list.lock);
    if (list.count < kKeptJobRecords) {
      job->reader = nullptr;
      job->output = nullptr;
      job->next = list.first;
      list.first = job;
      ++list.count;
      return;
    }
  }
  // Reached when eight are already kept, so a ninth is deleted.
  delete job;
}

void FreeJobRecords() {
  JobFreeList& list = FreeList();
  CDecompressJob* job = nullptr;
  {
    std::lock_guard<std::mutex> guard(list.lock);
    // Detaching the whole chain leaves a valid empty list, so records returned later are kept
    // again.
    job = list.first;
    list.first = nullptr;
    list.count = 0;
  }
  while (job != nullptr) {
    CDecompressJob* next = job->next;
    delete job;
    job = next;
  }
}

}  // namespace qv
