#pragma once
#include "model/mesh.h"
