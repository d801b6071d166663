import { hostingTests } from "./hosting_tests.mjs";
import { pageTests } from "./page_tests.mjs";

pageTests("chromium");
hostingTests("chromium");
