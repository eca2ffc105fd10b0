#include "audio_layer.h"

#include "pipewire_hardware.h"

namespace veltrane {

AudioRoute::Dependencies audioRouteDependencies() {
    AudioRoute::Dependencies dependencies;
    dependencies.hardware = std::make_shared<PipeWireHardware>();
    return dependencies;
}

}  // namespace veltrane
