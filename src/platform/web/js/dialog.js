// The Error window: a modal dialog that holds start-up until it is
// dismissed. While it is up nothing else starts, Enter, Space and Escape
// close it wherever the focus went in the page, Tab keeps the focus on OK,
// and a click beside it leaves the focus there.

const dialogElement = () => document.getElementById("message-window");
const okButtonElement = () => document.getElementById("message-ok");

export const messageWindowOpen = () => dialogElement().open;

// Shows `text` under `title`; settles once the dialog is closed.
export function showMessageWindow(title, text) {
  const dialog = dialogElement(), okButton = okButtonElement();
  document.getElementById("message-title").textContent = title;
  document.getElementById("message-text").textContent = text;
  return new Promise(resolve => {
    dialog.addEventListener("close", () => resolve(), { once: true });
    dialog.showModal();
    okButton.focus();
  });
}

// The dialog's hold on the keyboard, the mouse and the focus while it is up.
export function setUpMessageWindow() {
  const dialog = dialogElement(), okButton = okButtonElement();
  window.addEventListener("keydown", event => {
    if (!dialog.open) return;
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      dialog.close();
    } else if (event.key === "Tab") {
      event.preventDefault();
      okButton.focus();
    }
  }, true);
  window.addEventListener("mousedown", event => {
    if (dialog.open && event.target !== okButton) event.preventDefault(); // the focus stays on OK
  }, true);
  window.addEventListener("focusin", event => {
    if (dialog.open && event.target !== okButton) okButton.focus();
  }, true);
}
