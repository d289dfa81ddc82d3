// piccontrols holds nothing yet: the application core only loads it by name.
