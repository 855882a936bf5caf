// Model instances hand their poses to their render objects at the frame start once model render
// objects exist; until then no instance is ever queued, and there is nothing to submit.
namespace qv {

void SubmitPendingModelRenderUpdates() {}

}  // namespace qv
