<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>ConversionDriver</name>
    <message>
        <source>コンバート出来ませんでした。</source>
        <translation>The file could not be converted.</translation>
    </message>
    <message>
        <source>ファイルがオープン出来ません。</source>
        <translation>The file cannot be opened.</translation>
    </message>
    <message>
        <source>完了表示</source>
        <translation>Completed</translation>
    </message>
    <message>
        <source>ファイルエラー</source>
        <translation>File Error</translation>
    </message>
    <message>
        <source>コンバートを開始します。<byte value="xd"/>
<byte value="xd"/>
よろしいですか？</source>
        <translation>The conversion will start.<byte value="xd"/>
<byte value="xd"/>
Do you want to continue?</translation>
    </message>
    <message>
        <source>実行確認</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>コンバート中です。しばらくお待ち下さい。</source>
        <translation>Converting. Please wait.</translation>
    </message>
    <message>
        <source>変換ライブラリがロード出来ません。</source>
        <translation>The conversion library cannot be loaded.</translation>
    </message>
    <message>
        <source>変換ライブラリに関数 %1 がありません。</source>
        <translation>The conversion library has no function %1.</translation>
    </message>
    <message>
        <source>このファイルはＢＭＰ形式ファイルではありません。</source>
        <translation>This file is not a BMP file.</translation>
    </message>
    <message>
        <source>このファイルはコンバート出来ません。</source>
        <translation>This file cannot be converted.</translation>
    </message>
    <message>
        <source>54 バイト以上の通常のファイルではありません。</source>
        <translation>It is not a regular file of 54 bytes or more.</translation>
    </message>
    <message>
        <source>通常のファイルではありません。</source>
        <translation>It is not a regular file.</translation>
    </message>
    <message>
        <source>ヘッダ情報エラー</source>
        <translation>Header Error</translation>
    </message>
    <message>
        <source>ＢＭＰ形式のファイル名を入力してください。</source>
        <translation>Enter the name of the BMP file.</translation>
    </message>
    <message>
        <source>コンバートされるＭＡＧ形式のファイル名を入力してください。</source>
        <translation>Enter the name of the MAG file to write.</translation>
    </message>
    <message>
        <source>入力エラー</source>
        <translation>Input Error</translation>
    </message>
</context>
<context>
    <name>FileSearch</name>
    <message>
        <source>ドライブエラー</source>
        <translation>Drive Error</translation>
    </message>
    <message>
        <source>指定されたドライブは無効です。</source>
        <translation>The drive given is not valid.</translation>
    </message>
    <message>
        <source>ＢＭＰファイル検索</source>
        <translation>Find BMP File</translation>
    </message>
    <message>
        <source>ＭＡＧファイル検索</source>
        <translation>Find MAG File</translation>
    </message>
    <message>
        <source>ドライブ%1にエラーが発生しました。<byte value="xd"/>
<byte value="xd"/>
ドライブが準備されていない、または初期化されていない、<byte value="xd"/>
もしくはディスクが破損しています。</source>
        <translation>An error occurred on drive %1.<byte value="xd"/>
<byte value="xd"/>
The drive is not ready or not formatted,<byte value="xd"/>
or the disk is damaged.</translation>
    </message>
</context>
<context>
    <name>FrmHeader</name>
    <message>
        <source>メモ情報は１行です。貼り付けたテキストの改行と制御文字を取り除きました。</source>
        <translation>The memo is one line: the line breaks and control characters of the pasted text were taken out.</translation>
    </message>
    <message>
        <source>ヘッダ情報入力</source>
        <translation>Header Information</translation>
    </message>
</context>
<context>
    <name>FrmKAPRONE</name>
    <message>
        <source>ドロップできるファイルは一度に一つです。<byte value="xd"/>
コンバートするファイルを一つだけドロップしてください。</source>
        <translation>Drop one file at a time.<byte value="xd"/>
Drop only the file to convert.</translation>
    </message>
    <message>
        <source>このコンピュータにあるファイルだけをドロップできます。</source>
        <translation>Only files on this computer can be dropped.</translation>
    </message>
</context>
<context>
    <name>PictureData</name>
    <message>
        <source>BMP形式でない</source>
        <translation>not a BMP</translation>
    </message>
    <message>
        <source>OS/2形式</source>
        <translation>OS/2 format</translation>
    </message>
    <message>
        <source>未対応のヘッダ</source>
        <translation>unknown header</translation>
    </message>
    <message>
        <source>圧縮形式</source>
        <translation>compressed</translation>
    </message>
    <message>
        <source>16/256色以外</source>
        <translation>not 16/256 colours</translation>
    </message>
    <message>
        <source>幅か高さが0</source>
        <translation>no width or height</translation>
    </message>
    <message>
        <source>大きすぎる</source>
        <translation>too large</translation>
    </message>
    <message>
        <source>上下逆の行順</source>
        <translation>rows top-down</translation>
    </message>
    <message>
        <source>ファイルが短い</source>
        <translation>file too short</translation>
    </message>
    <message>
        <source>読み込めない</source>
        <translation>unreadable</translation>
    </message>
    <message>
        <source>コンバート不可</source>
        <translation>Cannot convert</translation>
    </message>
</context>
<context>
    <name>RunFrame</name>
    <message>
        <source>コンバートが完了しました。</source>
        <translation>The conversion is complete.</translation>
    </message>
</context>
<context>
    <name>RunReason</name>
    <message>
        <source>korumi tomag --colours 256 で変換できます。</source>
        <translation>korumi tomag --colours 256 converts it.</translation>
    </message>
    <message>
        <source>マシン名</source>
        <translation>Machine</translation>
    </message>
    <message>
        <source>ユーザー名</source>
        <translation>User name</translation>
    </message>
    <message>
        <source>メモ情報</source>
        <translation>Memo</translation>
    </message>
    <message>
        <source>ヘッダ情報をＭＡＧファイルに書き込めません。</source>
        <translation>The header cannot be written into the MAG file.</translation>
    </message>
    <message>
        <source>色テーブルが 16 色または 256 色に足りません。</source>
        <translation>The colour table has fewer than 16 or 256 colours.</translation>
    </message>
</context>
<context>
    <name>WindowBuiltinView</name>
    <message>
        <source>コンバート中です。しばらくお待ち下さい。</source>
        <translation>Converting. Please wait.</translation>
    </message>
</context>
<context>
    <name>wkaprone::FrmAbout</name>
    <message>
        <source>了&#x3000;解</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>wkaprone::FrmFileSearch2</name>
    <message>
        <source>検索</source>
        <translation>Find</translation>
    </message>
    <message>
        <source>選択(&amp;S&amp;ﾄ)</source>
        <translation>&amp;Select</translation>
    </message>
    <message>
        <source>取消(&amp;Q&amp;ﾀ)</source>
        <translation>&amp;Cancel</translation>
    </message>
    <message>
        <source>画像の表示</source>
        <translation>Show picture</translation>
    </message>
</context>
<context>
    <name>wkaprone::FrmHeader</name>
    <message>
        <source>ヘッダ情報入力</source>
        <translation>Header Information</translation>
    </message>
    <message>
        <source>マ シ ン 名</source>
        <translation>Machine</translation>
    </message>
    <message>
        <source>ユーザー名</source>
        <translation>User name</translation>
    </message>
    <message>
        <source>メ モ 情 報</source>
        <translation>Memo</translation>
    </message>
    <message>
        <source>了&#x3000;解</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>終&#x3000;了</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>wkaprone::FrmKAPRONE</name>
    <message>
        <source>ＢＭＰ形式のファイル名を入力してください。<byte value="xd"/>
＊や？を入力すると自動的に検索画面になります。</source>
        <translation>Enter the name of a BMP file.<byte value="xd"/>
A name with * or ? opens the file search.</translation>
    </message>
    <message>
        <source>コンバートされるＭＡＧ形式のファイル名を入力してください。</source>
        <translation>Enter the name of the MAG file to write.</translation>
    </message>
    <message>
        <source>ＢＭＰファイルの検索を行います。</source>
        <translation>Searches for a BMP file.</translation>
    </message>
    <message>
        <source>ＭＡＧファイルの検索を行います。</source>
        <translation>Searches for a MAG file.</translation>
    </message>
    <message>
        <source>ヘッダ情報の入力を行います。</source>
        <translation>Edits the header of the MAG file.</translation>
    </message>
    <message>
        <source>コンバート処理を開始します。</source>
        <translation>Starts the conversion.</translation>
    </message>
    <message>
        <source>この処理を終了します。</source>
        <translation>Quits the program.</translation>
    </message>
    <message>
        <source>KAPRONEｺﾝﾊﾞｰﾀ </source>
        <translation>KAPRONE Converter</translation>
    </message>
    <message>
        <source>ＢＭＰファイル名</source>
        <translation>BMP file name</translation>
    </message>
    <message>
        <source>検索</source>
        <translation>Find</translation>
    </message>
    <message>
        <source>ＭＡＧファイル名</source>
        <translation>MAG file name</translation>
    </message>
    <message>
        <source>処理速度</source>
        <translation>Speed</translation>
    </message>
    <message>
        <source> 高  速</source>
        <translation>Fast</translation>
    </message>
    <message>
        <source> 低  速</source>
        <translation>Slow</translation>
    </message>
    <message>
        <source>ヘッダ情報</source>
        <translation>Header</translation>
    </message>
    <message>
        <source>実&#x3000;行</source>
        <translation>Convert</translation>
    </message>
    <message>
        <source>終&#x3000;了</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>ﾌｧｲﾙ(&amp;F&amp;ﾊ)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>実行(&amp;X&amp;ｻ)</source>
        <translation>&amp;Convert</translation>
    </message>
    <message>
        <source>終了(&amp;Q&amp;ﾀ)</source>
        <translation>&amp;Quit</translation>
    </message>
    <message>
        <source>検索(&amp;S&amp;ﾄ)</source>
        <translation>&amp;Search</translation>
    </message>
    <message>
        <source>ＢＭＰ検索(&amp;B&amp;ｺ)</source>
        <translation>Find &amp;BMP File</translation>
    </message>
    <message>
        <source>MAG検索(&amp;M&amp;ﾓ)</source>
        <translation>Find &amp;MAG File</translation>
    </message>
    <message>
        <source>MAGﾍｯﾀﾞ情報(&amp;H&amp;ｸ)</source>
        <translation>MAG &amp;Header</translation>
    </message>
    <message>
        <source>ﾍﾙﾌﾟ(&amp;H&amp;ｸ)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>About ... (&amp;A&amp;ﾁ)</source>
        <translation>&amp;About ...</translation>
    </message>
    <message>
        <source>ファイル名の指定に誤りがあります。</source>
        <translation>The file name is not valid.</translation>
    </message>
    <message>
        <source>入力エラー</source>
        <translation>Input Error</translation>
    </message>
</context>
</TS>
