// The Error window: a modal dialog that holds start-up until it is
// dismissed. While it is up nothing else starts, Enter, Space and Escape
// close it wherever the focus went in the page, Tab keeps the focus on OK,
// and a click beside it leaves the focus there.

const dialog = document.getElementById("message-window");
const okButton = document.getElementById("message-ok");

export const messageWindowOpen = () => dialog.open;

// Shows `text` under `title`; settles once the dialog is closed.
export function showMessageWindow(title, text) {
  document.getElementById("message-title").textContent = title;
  document.getElementById("message-text").textContent = text;
  return new Promise(resolve => {
    dialog.addEventListener("close", () => resolve(), { once: true });
    dialog.showModal();
    okButton.focus();
  });
}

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
