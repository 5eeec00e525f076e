// Widgets of the application; the screens and components live in the folders beside.
