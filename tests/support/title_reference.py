#!/usr/bin/python3
"""A reference window for the desktop tests: a Qt window with the program's client size, teal
ground, icon and a given title, drawn by the same Qt and decorated by the same compositor as the
program's window, so that its title bar is what the program's must look like with that title.
Runs until it is ended. Usage: title_reference.py TITLE ICON.png WIDTH HEIGHT"""
import os
import sys

from PyQt6.QtGui import QColor, QIcon, QPalette
from PyQt6.QtWidgets import QApplication, QWidget

# As the program runs Qt: without Qt's own high-DPI scaling (toolkit/qt/QtApplication.cpp).
os.environ.setdefault("QT_ENABLE_HIGHDPI_SCALING", "0")
app = QApplication(sys.argv[:1])
title, icon, width, height = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
app.setWindowIcon(QIcon(icon))
window = QWidget()
window.setWindowTitle(title)
palette = window.palette()
palette.setColor(QPalette.ColorRole.Window, QColor(0, 128, 128))
window.setPalette(palette)
window.setAutoFillBackground(True)
window.resize(width, height)
window.show()
sys.exit(app.exec())
