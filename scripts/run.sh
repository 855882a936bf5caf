#!/usr/bin/env bash
# Sets up, builds the release preset and runs the engine with the sample game module. With a
# display it opens the game window until it is closed; without one it runs headless for about
# five seconds (time for the server's tumblers to fall, settle and sleep) and ends with a short
# report, among it "Game: <n> bodies, <m> asleep", the server's contraptions ("Game: chain links
# holding 6/6", "Game: breakable joint broken, break callbacks 1"), where the walker and the
# test-track vehicle started and ended ("Game: character walked from (...) to (...), standing",
# "Game: vehicle drove from (...) to (...), top gear N, top speed S units/s") and the line of
# what the game asked of the engine ("Game: attachments 3, messages 12/12 to the client and 12/12
# to the server, ..."), and where the player went as the sample's input script played it
# ("Game: player moved from (...) to (...), ..."), what the game's sound played ("Game: sound
# events played N (ambience A, spawn S, remove R, dash D, pulse P), beat markers M, ends E") and
# the engine's measure of it, rendered on OpenAL's loopback device ("[sound] peak level N of 32767
# on the loopback device"), what the renderer's own thread ran ("[render] render thread ran N
# commands in F frames (X per frame), ring peak fill P of 1048576 bytes, idle I%"), the machine
# the renderer found at start ("[render] hardware: processor ..., cores, memory, shader versions,
# video memory, fill rate ..."; "+Report.Render.HardwareMeasure 1" also measures the clock and the
# fill rate once resources load: "[render] hardware measured: ..."), the picture
# device it ran ("[render] device "<adapter>" at W x H windowed, N frames presented, back buffer
# centre pixel R r G g B b A a": the GL device on EGL surfaceless when it starts, else the null
# device; the pixel is what the scene of the player's view shows there, read back from the
# device), what its frames drew ("[render] draw calls: D in F frames (X per frame), L in
# the last frame") and the colours at the HUD's probe points, read from the back buffer before a
# present ("[render] back buffer probes at frame N: panel (300, 50) R 51 G 102 B 153 A 255; icon
# ...; bar ...; barend ..."), the last frame saved as a PNG screenshot in the user folder with its
# colours at its centre and the same points ("[render] screenshot screenshots\run.png saved, W x H:
# centre (640, 360) R r G g B b A 255; panel (300, 50) R 51 G 102 B 153 A 255; ..."), what its
# render world held at the last frame ("[render] render world at frame N: 1 world active (world
# 0x...: 2 sections, 1 portal, 1 occluder, ...)": the arena's two rooms joined by a door, loaded
# with the arena's bundle) and the room holding each player ("[render] sections at frame N: player
# (x, y, z) in section 1 of world 0x...; ..."), what the scene render of the player's view walked,
# gathered and batched at a few frames along the walk through the door ("[render] visibility along
# the walk: frame N: S sections, O objects, B batches, C state changes; ...": the rooms' parts with
# the arena's surface effect and its floor
# and wall materials, as the scene frame pipeline drew them) and what one frame of that pipeline
# drew ("[render] scene frame N: V view(s), P passes, D draws, L lights, S shadow slots"), the
# game's account of its
# frames ("Game: frames drawn N (...) at W x
# H: the scene and the bounds of M objects in a perspective view, the HUD in a screen view"), the textures the
# sample loaded ("Game: textures loaded 8/8") with the renderer's account of them at the configured
# "TextureLOD" ("[render] textures at TextureLOD 1: N loaded, B bytes uploaded" and "[render]
# textures: <name> <format> W x H, levels K of M from mip F; ...") and the menu's
# line, after the run clicks its "start" button ("Game: UI command ran: StartGame (arena), score
# field W x H"). The menu is drawn through the renderer's user-interface path until that click
# (half a second after it comes up) starts the game, and the renderer counts the batches its UI
# renderer drew ("[render] UI batches drawn: N"); the intro movie plays once on the HUD with its
# sound track ("Game: intro movie movies\intro.vid: frames shown N of 30, finished yes (128 x
# 96)", "[sound] movie sound tracks: 1 played through the audio kit, 0 silent"), and the
# renderer counts the pose buffers the characters' model instances were given at frame starts
# ("[render] pose buffers submitted: N"). The sample content package is dropped into
# the user folder's content location first, and the game reports what was mounted ("Game: content
# packages mounted: 1 (sample_dlc.Arch04)"); a profile file kept through storage requests counts
# the runs ("Game: profile: run N (...), M file(s) listed"). The game starts the online service at
# start-up and stops it at exit; the service signs in to the in-process local online service, and
# the game reports the local user's name (the login name) and id and what went through the service
# ("Game: online service started (running yes, sign-in state 2), player name "NAME", player id
# 0x0110000100000001, friends request queued (0 listed); requests queued 2, events delivered 3;
# request object state 0"). The game rewrites a small dynamic
# texture every frame and reports it with the renderer's counts ("Game: dynamic texture 64 x 64
# written in N frames (S skipped while uploading), renderer commits C, uploads U; texture animation
# textures\anim.txanm referenced (animated)"). The sample animation file loads on
# both sides, and each reports the set it made, with its bones and the qualified ids of its clips
# ("Game: animation set anims\sample.anim on the server: 18 bones (root, ...), 2 animations,
# qualified ids walk 0x... wave 0x...; the engine holds N animation sets", and the same "on the
# client"). The players and two walkers are characters, model instances that walk or idle by
# their speed; the game picks the "Async" job engine and gives the character's animation set its
# property tracks ("Game: pose jobs run on the job engine Async", "Game: property tracks
# models\character.anix imported into models\character.mdl: walk, idle bound"). The client prints
# the characters' tracker states on the server and as it mirrors them ("Game: trackers on the
# server: ...", "Game: trackers on the client: ...", "Game: tracker states on server and client:
# equal (N characters)"), and the run turns one walker into a ragdoll at server frame 60, whose rest
# height the server reports ("Game: ragdoll character_1 dropped from (...), pelvis at rest H units
# above the ground"). Arguments are passed to the engine ("+Game.FailServer 120" takes the error
# path: game/README.md; "+BakeLightVolume rooms" bakes the rooms' static light volume into
# rooms.sldv in the user folder and reports it: "Game: static light volume of the rooms baked to
# rooms.sldv (N bytes, 3 x 2 x 3 points)"). The game plays in a window ("+Windowed 1"); "+Fullscreen True" takes the
# full screen instead, and changing "Fullscreen" while the game runs switches between the two.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"

# The engine reads its configuration files from the working folder.
cd build/release/bin

# The user folder is ZTGames/Quorvane in the documents folder (game/README.md); its content location
# takes downloaded content packages, which the engine mounts when it scans.
documents="${XDG_DOCUMENTS_DIR:-$HOME/Documents}"
# The engine makes a missing $HOME/Documents itself; the package is dropped before it starts.
[[ -n "${XDG_DOCUMENTS_DIR:-}" ]] || mkdir -p "$documents"
if [[ -d "$documents" ]]; then
  content_location="$documents/ZTGames/Quorvane/Custom/AdditionalContent"
  mkdir -p "$content_location"
  cp sample_dlc.Arch04 "$content_location/"
fi
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  # Frames are paced to a 60 Hz refresh (vsync is on by default).
  echo "No display: running headless for 300 frames at 60 frames per second, playing the input script" \
    "and dropping a ragdoll at frame 60."
  exec ./quorvane +Windowed 1 +Game.Headless.QuitAfterFrames 300 +Game.Input.ReplayFile 'input\demo.script' \
    +Game.UI.Click start +Game.Ragdoll 60 "$@"
fi
exec ./quorvane +Windowed 1 "$@"
