/*
 * Hands the parent to QLineEdit; the switches keep their in-class defaults.
 */
#include "app/CBEditEx.h"

TCBEditEx::TCBEditEx(QWidget* parent) : QLineEdit(parent) {}
