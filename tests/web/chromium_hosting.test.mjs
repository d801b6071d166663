import { hostingTests } from "./hosting_tests.mjs";

hostingTests("chromium");
