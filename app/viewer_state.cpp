#include "app/viewer_state.h"

ViewerState viewerState;

void resetViewerState() {
    viewerState = ViewerState{};
}
