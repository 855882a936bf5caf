// The "bnk" resource type: a sound bank read whole into a 16-byte aligned block and loaded into the
// kit through the sound manager. Reading runs on the resource loader thread; loading into the kit
// (Finalize) and unloading (Destroy) on the main thread, where the manager lives. The size a bank
// reports is its data size + 16.
#pragma once

namespace qv {

class CResourceType;
class CSoundMgr;

// A new handler (count 1) serving `manager`, which must outlive its registration.
CResourceType* CreateSoundBankType(CSoundMgr& manager);

}  // namespace qv
