<?php
// A relay that answers with what PHP's own form parser made of the post:
// the url field's bytes in hex, the type field, and the number of fields.
header('Content-Type: text/plain');
echo bin2hex($_POST['url'] ?? ''), ' ', $_POST['type'] ?? '(none)', ' ', count($_POST);
