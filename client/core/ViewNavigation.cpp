#include "client/core/ViewNavigation.h"

ViewNavigation::ViewNavigation(QObject* parent) : QObject(parent) {}

ViewNavigation::~ViewNavigation() = default;
