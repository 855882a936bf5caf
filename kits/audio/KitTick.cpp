// The kit's tick on the sound thread: queued work, rendering, voices, markers and ends.
#include <algorithm>
#include <cstdlib>

#include "kits/audio/KitState.h"

namespace audiokit {

// Turns queued work into voices and reports what became of them. Process drives this under the
// kit's lock: jobs run first, then positions, PCM, rendering and voice updates, and the markers
// and ends collected on the way are delivered after the lock is released. A playing id counts its
// live voices, and both places that erase a voice record lower that count, which is how an id is
// found to be finished. The event lookup needs every id in bankOrder to be present in banks, since
// at() throws otherwise.
const Event* CAudioKit::SState::FindEvent(uint32_t eventId, BankId* bankId) const {
  for (BankId id : bankOrder) {
    const Event* event = banks.at(id).bank->FindEvent(eventId);
    if (event) {
      if (bankId) *bankId = id;
      return event;
    }
  }
  return nullptr;
}

// Picks one of three routes: the file hook for streamed media, a shared clip for short embedded
// media, or a decoder over the bank's bytes for the rest. A failure on any route gives kNoVoice,
// and the caller then records nothing.
VoiceId CAudioKit::SState::StartMedia(BankId bankId, const Media& media, const SVoiceParams& params) {
  SKitBank& bank = banks.at(bankId);
  if (media.streamed) {
    if (!hook) return kNoVoice;
    auto source = OpenHookedMedia(*hook, media.id);
    if (!source) return kNoVoice;
    auto decoder = std::make_unique<CVorbisDecoder>();
    if (!decoder->Open(std::move(source))) return kNoVoice;
    return engine.PlayStream(std::move(decoder), params);
  }
  auto clip = bank.clips.find(media.id);
  if (clip == bank.clips.end()) {
    // First play: short media are decoded whole once; long ones stay streamed from the bytes.
    ClipId made = kNoClip;
    CVorbisDecoder decoder;
    if (decoder.Open(std::make_unique<CMemoryMediaSource>(media.bytes.data(), media.bytes.size())) &&
        decoder.Frames() <= settings.maxClipFrames) {
      std::vector<int16_t> pcm;
      if (DecodeAll(decoder, settings.maxClipFrames, pcm, nullptr))
        made = engine.LoadClip(pcm.data(), pcm.size() / static_cast<size_t>(decoder.Channels()), decoder.Channels(),
                               decoder.SampleRate());
    }
    // kNoClip is stored too, so a media that is too long or failed to decode is not decoded whole
    // again at its next play.
    clip = bank.clips.emplace(media.id, made).first;
  }
  if (clip->second != kNoClip) return engine.Play(clip->second, params);
  auto decoder = std::make_unique<CVorbisDecoder>();
  if (!decoder->Open(std::make_unique<CMemoryMediaSource>(media.bytes.data(), media.bytes.size())))
    return kNoVoice;
  return engine.PlayStream(std::move(decoder), params);
}

// Runs one posted event's actions in table order. The order matters: a stop placed before a play
// spares the new voice, while one placed after it can match that voice.
void CAudioKit::SState::RunEvent(PlayingId id) {
  const auto it = playing.find(id);
  if (it == playing.end()) return;
  SKitPlaying& p = it->second;
  // Set before the early return below, so that an event whose bank or object is gone still ends in
  // this tick.
  p.ran = true;
  BankId bankId = 0;
  const Event* event = FindEvent(p.eventId, &bankId);
  const auto object = objects.find(p.object);
  // The bank was unloaded or the object unregistered since the post: nothing plays.
  if (!event || object == objects.end()) return;
  const Bank& bank = *banks.at(bankId).bank;
  for (const Action& action : event->actions) {
    switch (action.type) {
      case ActionType::Play: {
        uint32_t mediaId = action.target;
        if (action.onContainer) {
          const SwitchContainer* container = bank.FindContainer(action.target);
          // Here and below, break leaves the switch only: a play that cannot start is skipped and
          // the event's later actions still run.
          if (!container) break;
          const auto sw = object->second.switches.find(container->groupId);
          // A switch never set is looked up as 0. Case ids are not 0, so the container falls back
          // to its default media.
          mediaId = container->MediaFor(sw == object->second.switches.end() ? 0 : sw->second);
        }
        const Media* media = bank.FindMedia(mediaId);
        if (!media) break;
        SVoiceParams params;
        params.looped = action.loop;
        params.gain = action.gain;
        params.positional = true;
        params.position = object->second.position;
        params.front = object->second.front;
        // With an event radius of 40, an action radius of 15 gives 15 and an action radius of 0
        // gives 40.
        params.radius = action.radius > 0 ? action.radius : event->radius;
        const VoiceId voice = StartMedia(bankId, *media, params);
        if (voice == kNoVoice) break;
        SKitVoice& v = voices[voice];
        v.playing = id;
        v.object = p.object;
        v.bank = bankId;
        v.eventId = p.eventId;
        v.mediaId = media->id;
        v.radius = params.radius;
        // Markers are in frame order; one past the media's end is never reached, also not when a
        // loop starts over or the media plays out.
        const uint64_t length = engine.MediaFrames(voice);
        // For a length of 1000 frames and markers at 0, 500, 1000 and 1200, the first three are
        // kept. The binary search relies on the frame order.
        const auto past =
            std::partition_point(media->markers.begin(), media->markers.end(),
                                 [length](const Marker& marker) { return marker.frame <= length; });
        v.markers = media->markers.first(static_cast<size_t>(past - media->markers.begin()));
        ++p.voices;
        break;
      }
      case ActionType::Stop:
      case ActionType::Pause:
      case ActionType::Resume: {
        const EEventAction what = action.type == ActionType::Stop    ? EEventAction::Stop
                                  : action.type == ActionType::Pause ? EEventAction::Pause
                                                                     : EEventAction::Resume;
        const uint32_t target = action.target;
        if (action.onMedia)
          ActOnVoices(p.object, what, action.fadeMs, [target](const SKitVoice& v) { return v.mediaId == target; });
        else
          ActOnVoices(p.object, what, action.fadeMs, [target](const SKitVoice& v) { return v.eventId == target; });
        break;
      }
      case ActionType::SetState:
        states[action.target] = action.value;
        break;
      case ActionType::SetSwitch:
        object->second.switches[action.target] = action.value;
        break;
    }
  }
}

// Records are changed but not erased here, so the loop stays valid and a fading voice keeps its
// playing id alive until the engine reports its end.
void CAudioKit::SState::ActOnVoices(ObjectId object, EEventAction action, uint32_t fadeMs,
                                    const std::function<bool(const SKitVoice&)>& match) {
  for (auto& [id, voice] : voices) {
    if ((object != kAllObjects && voice.object != object) || !match(voice)) continue;
    switch (action) {
      case EEventAction::Stop:
        engine.Stop(id, fadeMs);
        // Silences the voice's markers from now on, even while a fade is still sounding.
        voice.stopped = true;
        break;
      case EEventAction::Pause:
        engine.Pause(id);
        break;
      case EEventAction::Resume:
        engine.Resume(id);
        break;
    }
  }
}

// Fires the markers not yet passed, up to and including upToFrame. nextMarker moves on even when
// nobody asked for markers, so each is handled once per pass through the media.
void CAudioKit::SState::FireMarkers(SKitVoice& voice, uint64_t upToFrame, std::vector<SKitCallback>& out) const {
  const auto p = playing.find(voice.playing);
  const bool wanted = p != playing.end() && (p->second.flags & kCallbackMarker) != 0;
  while (voice.nextMarker < voice.markers.size() && voice.markers[voice.nextMarker].frame <= upToFrame) {
    const Marker& marker = voice.markers[voice.nextMarker++];
    if (!wanted) continue;
    SKitCallback call;
    call.type = kCallbackMarker;
    call.callback = p->second.callback;
    call.info = {p->second.cookie, voice.playing, voice.eventId, voice.object, nullptr};
    // The text is copied because the bank it is borrowed from may be unloaded once the lock is
    // released.
    call.label = std::string(marker.label);
    out.push_back(std::move(call));
  }
}

// Drops the records at once, since their marker spans point into the bank. Lowering the count here
// lets the playing ids end at the next tick.
void CAudioKit::SState::ForgetVoicesOfBank(BankId bankId) {
  for (auto it = voices.begin(); it != voices.end();) {
    if (it->second.bank != bankId) {
      ++it;
      continue;
    }
    engine.Stop(it->first, 0);  // clips are released by the caller; streamed voices end next tick
    const auto p = playing.find(it->second.playing);
    if (p != playing.end() && p->second.voices > 0) --p->second.voices;
    it = voices.erase(it);
  }
}

void CAudioKit::Process() {
  std::vector<SKitCallback> calls;
  std::vector<int16_t> rendered;
  std::function<void(const int16_t*, size_t)> sink;
  uint64_t session = 0;
  {
    std::lock_guard guard(state_->lock);
    SState& s = *state_;
    if (!s.initialised) return;
    session = s.session;

    std::vector<std::function<void()>> work;
    // The jobs run with the lock held, so they must not call the kit's public methods, which would
    // lock the same mutex again.
    work.swap(s.queue);
    for (auto& job : work) job();

    if (s.listenerMoved) {
      s.engine.SetListener(s.listenerPosition, s.listenerFront, s.listenerTop);
      s.listenerMoved = false;
    }
    for (auto& [id, voice] : s.voices) {
      const auto object = s.objects.find(voice.object);
      if (object != s.objects.end() && object->second.moved)
        s.engine.SetPosition(id, object->second.position, object->second.front);
    }
    // Cleared in a second pass because several voices may share an object; clearing at the first
    // one would leave the others at the old position.
    for (auto& [id, object] : s.objects) object.moved = false;

    if (!s.pcmStreams.empty() && s.engine.MakeCurrent())
      for (auto& [id, stream] : s.pcmStreams) stream->Feed();

    if (s.engine.Output() == EOutput::Loopback) {
      const size_t frames = s.settings.loopbackFramesPerTick;
      s.rendered.resize(frames * 2);
      if (s.engine.Render(s.rendered.data(), frames)) {
        for (int16_t sample : s.rendered) s.peak = std::max(s.peak, std::abs(static_cast<int>(sample)));
        if (s.settings.loopbackSink) {
          // Copied so that the sink can run after the lock is released.
          rendered = s.rendered;
          sink = s.settings.loopbackSink;
        }
      }
    }

    for (VoiceId ended : s.engine.Update()) {
      const auto it = s.voices.find(ended);
      // The record may be gone already when the voice's bank was unloaded; its count was lowered
      // then.
      if (it == s.voices.end()) continue;
      // A voice that played out passed all its markers; a stopped one passed none after the stop.
      if (!it->second.stopped) s.FireMarkers(it->second, UINT64_MAX, calls);
      const auto p = s.playing.find(it->second.playing);
      if (p != s.playing.end() && p->second.voices > 0) --p->second.voices;
      s.voices.erase(it);
    }
    for (auto& [id, voice] : s.voices) {
      if (voice.markers.empty() || voice.stopped) continue;
      const uint64_t frame = s.engine.PlayFrame(id);
      // With markers at 100 and 900, a last frame of 850 and a frame of 120 now, this fires 900,
      // rewinds, and the call below fires 100.
      if (frame < voice.lastFrame) {  // a looped voice started over
        s.FireMarkers(voice, UINT64_MAX, calls);
        voice.nextMarker = 0;
      }
      s.FireMarkers(voice, frame, calls);
      voice.lastFrame = frame;
    }

    for (auto it = s.playing.begin(); it != s.playing.end();) {
      const SKitPlaying& p = it->second;
      // An event that has not run also has no voices; ran tells it apart from a finished one.
      if (!p.ran || p.voices > 0) {
        ++it;
        continue;
      }
      if (p.flags & kCallbackEndOfEvent) {
        SKitCallback call;
        call.type = kCallbackEndOfEvent;
        call.callback = p.callback;
        call.info = {p.cookie, it->first, p.eventId, p.object, nullptr};
        // Ends are added after the markers, so an id's last markers reach the callback before its
        // end.
        calls.push_back(std::move(call));
      }
      it = s.playing.erase(it);
    }
  }
  if (sink) sink(rendered.data(), rendered.size() / 2);
  for (SKitCallback& call : calls) {
    // A callback may stop the kit (or another thread may): what remains is not delivered.
    {
      std::lock_guard guard(state_->lock);
      if (state_->session != session) break;
    }
    // The pointer is taken only now, when the vector no longer grows: moving a short string can
    // move its characters.
    if (call.type == kCallbackMarker) call.info.markerLabel = call.label.c_str();
    call.callback(call.type, call.info);
  }
}

}  // namespace audiokit
