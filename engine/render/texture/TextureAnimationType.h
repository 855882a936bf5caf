// The resource-type handler of "txanm" (texture animations, TextureAnimation.h). Load reads the
// file into a new CTextureAnimation on the loader thread (a refused file is reported on the
// console and answers null); Finalize answers the same object as an ILoadedTextureAnimation*,
// which is what a shader parameter reads from the handle; Discard and Destroy unload and free it;
// the size is 4 x N + 16. Registered by the renderer for the render thread's finalisation queue.
#pragma once

namespace qv {

class CResourceType;

// A new handler (count 1).
CResourceType* CreateTextureAnimationResourceType();

}  // namespace qv
